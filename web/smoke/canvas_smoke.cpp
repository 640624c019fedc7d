// Opens a canvas in the browser and checks that each web library does its part: SDL2 draws and
// reads back, SDL2_ttf renders the game's font, SQLite stores and reads, libcrypto gives the
// HMAC-SHA256 of RFC 4231's second case and an AES-256-GCM round trip that rejects a changed byte.
// Every line goes to the page; the last says how many checks failed.
#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>
#include <emscripten.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sqlite3.h>

#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/log.h"

namespace {

// Raised only by check(); the last frame turns it into the exit status, so a failed check does not
// stop the ones after it.
int failures = 0;

// A string_view need not end in a zero byte, so its length goes to printf with %.*s.
void check(bool ok, std::string_view what, const std::string& detail) {
  if (!ok) ++failures;
  std::printf("web-smoke: %s %.*s: %s\n", ok ? "ok" : "FAILED", static_cast<int>(what.size()), what.data(),
              detail.c_str());
}

// Two lower-case digits a byte, high half first: 0x5b becomes "5b". The expected digest in
// check_hmac is written the same way.
std::string hex(const unsigned char* data, std::size_t size) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
  return out;
}

// The buffer has room for the longest digest OpenSSL knows; HMAC sets size to the 32 bytes SHA-256
// fills, so got has 64 digits.
void check_hmac() {
  const std::string key = "Jefe";
  const std::string data = "what do ya want for nothing?";
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
       data.size(), digest, &size);
  const std::string got = hex(digest, size);
  check(got == "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843", "HMAC-SHA256", got);
}

// Lets unique_ptr free the context on each way out of gcm_round_trip, the early returns included.
struct CipherDeleter {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

// Encrypts with a fixed key and nonce, then decrypts the result (its tag checked); `flip` changes
// one byte of the cipher text first. Returns the decrypted text, or nothing when the tag is refused.
std::optional<std::string> gcm_round_trip(const std::string& plain, bool flip) {
  std::array<unsigned char, 32> key{};
  std::array<unsigned char, 12> nonce{};
  // Gives 1, 8, 15 and so on up to 218 for the last byte, so no value overflows.
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<unsigned char>(i * 7 + 1);
  // GCM adds no padding, so the cipher text is as long as the plain text; the tag is kept apart.
  std::vector<unsigned char> sealed(plain.size());
  std::array<unsigned char, 16> tag{};
  int n = 0;
  int tail = 0;
  std::unique_ptr<EVP_CIPHER_CTX, CipherDeleter> e(EVP_CIPHER_CTX_new());
  // The tag can be fetched only after EncryptFinal has finished it, so the order of this chain
  // matters. The first step that fails ends it.
  if (!e || EVP_EncryptInit_ex(e.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) != 1 ||
      EVP_EncryptUpdate(e.get(), sealed.data(), &n, reinterpret_cast<const unsigned char*>(plain.data()),
                        static_cast<int>(plain.size())) != 1 ||
      EVP_EncryptFinal_ex(e.get(), sealed.data() + n, &tail) != 1 ||
      EVP_CIPHER_CTX_ctrl(e.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(tag.size()), tag.data()) != 1) {
    return std::nullopt;
  }
  // Needs a plain text of at least one byte. The tag was taken before this change, so it no longer
  // matches.
  if (flip) sealed[0] ^= 1;
  std::string opened(sealed.size(), '\0');
  std::unique_ptr<EVP_CIPHER_CTX, CipherDeleter> d(EVP_CIPHER_CTX_new());
  // The expected tag has to be set before DecryptFinal, which compares it. DecryptUpdate already
  // writes text that nothing has vouched for, so opened is returned only once the final step
  // succeeds.
  if (!d || EVP_DecryptInit_ex(d.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) != 1 ||
      EVP_DecryptUpdate(d.get(), reinterpret_cast<unsigned char*>(opened.data()), &n, sealed.data(),
                        static_cast<int>(sealed.size())) != 1 ||
      EVP_CIPHER_CTX_ctrl(d.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(tag.size()), tag.data()) != 1 ||
      EVP_DecryptFinal_ex(d.get(), reinterpret_cast<unsigned char*>(opened.data()) + n, &tail) != 1) {
    return std::nullopt;
  }
  return opened;
}

void check_gcm() {
  const std::string plain = "session token 0123456789";
  const auto back = gcm_round_trip(plain, false);
  check(back && *back == plain, "AES-256-GCM round trip", back ? *back : "refused");
  check(!gcm_round_trip(plain, true), "AES-256-GCM changed byte", "refused as it should be");
}

// The database lives in memory, so no file system is needed and nothing remains after the close.
void check_sqlite() {
  sqlite3* db = nullptr;
  std::string detail = std::string("SQLite ") + sqlite3_libversion();
  bool ok = sqlite3_open(":memory:", &db) == SQLITE_OK &&
            sqlite3_exec(db, "CREATE TABLE p(k TEXT PRIMARY KEY, v TEXT); INSERT INTO p VALUES('a','1'),('b','2');",
                         nullptr, nullptr, nullptr) == SQLITE_OK;
  int rows = 0;
  sqlite3_stmt* st = nullptr;
  // A failed prepare or step leaves rows at 0, which fails the check below just as a wrong count
  // does.
  if (ok && sqlite3_prepare_v2(db, "SELECT count(*) FROM p", -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW) {
    rows = sqlite3_column_int(st, 0);
  }
  // Finalizing a null statement is harmless. It must come before the close, since sqlite3_close
  // refuses a connection that still has statements.
  sqlite3_finalize(st);
  // The message belongs to the connection, so it is copied before the close.
  if (!ok) detail += std::string(", ") + sqlite3_errmsg(db);
  sqlite3_close(db);
  check(ok && rows == 2, "SQLite", detail + ", rows " + std::to_string(rows));
}

// What main hands to frame through the loop's void pointer. A null text means that rendering it
// failed, and frame then draws without it.
struct Frames {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* text = nullptr;
  int text_w = 0;
  int text_h = 0;
  int count = 0;
  Uint32 first_ms = 0;
};

void check_pixel(SDL_Renderer* renderer) {
  // The frame was cleared to dark blue and has an orange square at (20, 20)..(60, 60).
  const SDL_Rect at{30, 30, 1, 1};
  // One ARGB pixel is 4 bytes, which is also the pitch of this one-pixel row. The masks below drop
  // alpha, so only the colour is compared.
  Uint32 pixel = 0;
  const bool read = SDL_RenderReadPixels(renderer, &at, SDL_PIXELFORMAT_ARGB8888, &pixel, 4) == 0;
  char buf[32];
  std::snprintf(buf, sizeof buf, "#%06x", static_cast<unsigned>(pixel & 0xffffffu));
  check(read && (pixel & 0xffffffu) == 0xff8000u, "canvas pixel", read ? buf : SDL_GetError());
}

// Runs once per animation frame: draws the scene, and on the 30th call checks a pixel, stops the
// loop and ends the program with the result.
void frame(void* arg) {
  auto& f = *static_cast<Frames*>(arg);
  if (f.count == 0) f.first_ms = SDL_GetTicks();
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) {
  }
  SDL_SetRenderDrawColor(f.renderer, 0x10, 0x20, 0x40, 0xff);
  SDL_RenderClear(f.renderer);
  SDL_SetRenderDrawColor(f.renderer, 0xff, 0x80, 0x00, 0xff);
  // Moves between x 20 and 21 so that successive frames differ. The pixel read at x 30 is inside
  // the square either way.
  const SDL_Rect square{20 + f.count % 2, 20, 40, 40};
  SDL_RenderFillRect(f.renderer, &square);
  if (f.text) {
    const SDL_Rect where{80, 24, f.text_w, f.text_h};
    SDL_RenderCopy(f.renderer, f.text, nullptr, &where);
  }
  // Read before the present, because SDL does not promise what the back buffer holds after it.
  if (++f.count == 30) check_pixel(f.renderer);
  SDL_RenderPresent(f.renderer);
  if (f.count < 30) return;
  // Without this the browser would go on calling frame after the verdict.
  emscripten_cancel_main_loop();
  std::printf("web-smoke: 30 animation frames in %u ms\n", static_cast<unsigned>(SDL_GetTicks() - f.first_ms));
  engine::log::info("web-smoke: {} checks failed", failures);
  // Main has long returned by now, so the exit status has to be given here: 0 only when no check
  // failed.
  emscripten_force_exit(failures == 0 ? 0 : 1);
}

}  // namespace

// The checks that need no canvas run first, so their results are printed even when video cannot
// start. Without video or a renderer it returns 1 and never starts the loop.
int main() {
  engine::log::info("web-smoke: engine log on {}", "the web");
  check_hmac();
  check_gcm();
  check_sqlite();

  // Static because the frames use it after main has returned; a plain local would be gone by then.
  static Frames f;
  const bool video = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
  check(video, "SDL_Init", video ? SDL_GetCurrentVideoDriver() : SDL_GetError());
  if (!video) return 1;
  SDL_version v;
  SDL_GetVersion(&v);
  std::printf("web-smoke: SDL %d.%d.%d\n", v.major, v.minor, v.patch);
  f.window = SDL_CreateWindow("web-smoke", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 320, 200, 0);
  f.renderer = f.window ? SDL_CreateRenderer(f.window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
  int w = 0;
  int h = 0;
  if (f.window) SDL_GetWindowSize(f.window, &w, &h);
  SDL_RendererInfo info{};
  if (f.renderer) SDL_GetRendererInfo(f.renderer, &info);
  check(f.renderer != nullptr, "canvas",
        f.renderer ? std::to_string(w) + "x" + std::to_string(h) + ", renderer " + info.name : SDL_GetError());
  if (!f.renderer) return 1;

  // Each step runs only if the one before it worked, so a missing font or a failed render ends as
  // a null f.text and is reported once, below. The frames still run, but the exit status is then
  // 1.
  const bool ttf = TTF_Init() == 0;
  TTF_Font* font = ttf ? TTF_OpenFont("/font.ttf", 24) : nullptr;
  SDL_Surface* text = font ? TTF_RenderUTF8_Blended(font, "日本語 ABC 123", SDL_Color{255, 255, 255, 255}) : nullptr;
  if (text) {
    // The texture has its own copy of the pixels, so the surface can be freed once its size is
    // noted, and the font closed after that.
    f.text = SDL_CreateTextureFromSurface(f.renderer, text);
    f.text_w = text->w;
    f.text_h = text->h;
    SDL_FreeSurface(text);
  }
  check(f.text != nullptr, "SDL2_ttf text",
        f.text ? std::to_string(f.text_w) + "x" + std::to_string(f.text_h) + " px" : TTF_GetError());
  if (font) TTF_CloseFont(font);

  // The browser calls `frame` at each animation frame; main returns to it at once.
  emscripten_set_main_loop_arg(frame, &f, 0, 0);
  // Not the verdict: the main loop keeps the program alive past this return, and frame sets the
  // real status.
  return 0;
}
