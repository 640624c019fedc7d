/*
 * Turns a sign-up answer into a user id and token, keeps both in the preference store with the
 * token encrypted, and judges from error answers whether the server still knows the player. Saving
 * derives a key from the client key and the user id, seals the token and writes it as Base64 text;
 * loading runs these steps backwards and yields a token only if the tag matches and the text fits
 * a header. A changed client key therefore reads as having no session. The disowned flag is
 * separate from the stored session: it lives in memory and stays set until it is cleared.
 */
#include "src/online/online_session.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "engine/platform/preference_store.h"

namespace bongaro::online {

namespace {

constexpr int kTagBytes = 16;

// A key of its own for every user: a nonce of zeros is then never used twice under one key.
std::string derive_key(const NCMBSettings& settings, const std::string& user_id) {
  const std::string label = "bongaro session token|" + user_id;
  unsigned char key[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // The client key is the HMAC key and the label with the user id is the message. SHA-256 gives 32
  // bytes, exactly the key length AES-256 needs.
  HMAC(EVP_sha256(), settings.clientKey.data(), static_cast<int>(settings.clientKey.size()),
       reinterpret_cast<const unsigned char*>(label.data()), label.size(), key, &length);
  return std::string(reinterpret_cast<const char*>(key), length);
}

struct CipherDeleter {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

std::string base64(const std::string& bytes) {
  // Four characters for each started group of 3 bytes, plus one for the NUL that EVP_EncodeBlock
  // appends: 36 bytes need 48 + 1 = 49, and the resize below cuts the result back to 48.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::optional<std::string> unbase64(const std::string& text) {
  if (text.empty() || text.size() % 4 != 0) return std::nullopt;
  std::string out(text.size() / 4 * 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  // EVP_DecodeBlock counts padding as decoded zero bytes, so they are cut off here: "QQ==" decodes
  // to 3 bytes, has 2 padding signs and leaves 1 byte.
  std::size_t pad = 0;
  if (text.back() == '=') ++pad;
  if (text.size() > 1 && text[text.size() - 2] == '=') ++pad;
  out.resize(static_cast<std::size_t>(n) - pad);
  return out;
}

bool fits_a_header(std::string_view s) {
  if (s.empty() || s.size() > 256) return false;
  for (unsigned char c : s) {
    // Only visible ASCII passes; a line break in the value would end the header early. The
    // unsigned loop variable makes bytes from 0x80 up compare as large numbers, not as negative
    // ones.
    if (c < 0x21 || c > 0x7E) return false;
  }
  return true;
}

}  // namespace

std::string seal_token(const NCMBSettings& settings, const std::string& user_id, const std::string& token) {
  const std::string key = derive_key(settings, user_id);
  const unsigned char nonce[12] = {};
  std::unique_ptr<EVP_CIPHER_CTX, CipherDeleter> c(EVP_CIPHER_CTX_new());
  // GCM output is as long as its input and the tag goes right behind it: a token of 20 bytes gives
  // 36.
  std::string out(token.size() + kTagBytes, '\0');
  int n = 0, tail = 0;
  if (!c || EVP_EncryptInit_ex(c.get(), EVP_aes_256_gcm(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                               nonce) != 1 ||
      EVP_EncryptUpdate(c.get(), reinterpret_cast<unsigned char*>(out.data()), &n,
                        reinterpret_cast<const unsigned char*>(token.data()), static_cast<int>(token.size())) != 1 ||
      EVP_EncryptFinal_ex(c.get(), reinterpret_cast<unsigned char*>(out.data()) + n, &tail) != 1 ||
      EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, out.data() + token.size()) != 1) {
    // A failed sealing gives an empty string; save_session stores it as it is, and
    // load_session_token then reads it as no session.
    return {};
  }
  return base64(out);
}

std::optional<std::string> unseal_token(const NCMBSettings& settings, const std::string& user_id,
                                        const std::string& sealed) {
  const auto bytes = unbase64(sealed);
  // The last 16 bytes are the tag, so anything up to that length holds no token. This also keeps
  // the subtraction below from wrapping around.
  if (!bytes || bytes->size() <= static_cast<std::size_t>(kTagBytes)) return std::nullopt;
  const std::size_t length = bytes->size() - kTagBytes;
  const std::string key = derive_key(settings, user_id);
  const unsigned char nonce[12] = {};
  std::unique_ptr<EVP_CIPHER_CTX, CipherDeleter> c(EVP_CIPHER_CTX_new());
  std::string token(length, '\0');
  std::string tag = bytes->substr(length);
  int n = 0, tail = 0;
  // The tag has to be set before the final call, which is the step that compares it. Until that
  // call returns 1 the decrypted bytes are unverified, so a failure drops them all.
  if (!c || EVP_DecryptInit_ex(c.get(), EVP_aes_256_gcm(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                               nonce) != 1 ||
      EVP_DecryptUpdate(c.get(), reinterpret_cast<unsigned char*>(token.data()), &n,
                        reinterpret_cast<const unsigned char*>(bytes->data()), static_cast<int>(length)) != 1 ||
      EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) != 1 ||
      EVP_DecryptFinal_ex(c.get(), reinterpret_cast<unsigned char*>(token.data()) + n, &tail) != 1) {
    return std::nullopt;
  }
  return token;
}

void save_session(const NCMBSettings& settings, const Session& session) {
  auto& prefs = engine::preferences();
  prefs.set_string(kSessionUserKey, session.user_id);
  prefs.set_string(kSessionTokenKey, seal_token(settings, session.user_id, session.token));
}

std::optional<std::string> load_session_token(const NCMBSettings& settings) {
  const auto& prefs = engine::preferences();
  const std::string user = prefs.get_string(kSessionUserKey);
  const std::string sealed = prefs.get_string(kSessionTokenKey);
  if (user.empty() || sealed.empty()) return std::nullopt;
  // The stored user id is part of the key, so a sealed token paired with another id fails the tag
  // check.
  auto token = unseal_token(settings, user, sealed);
  if (!token || !fits_a_header(*token)) return std::nullopt;
  return token;
}

namespace {
bool g_disowned = false;
}

bool answer_disowns_player(std::string_view body, bool sent_session, bool own_record) {
  // Parsing with exceptions off: malformed text gives a discarded value, which is no object, so a
  // broken answer never disowns the player.
  const auto answer = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
  if (!answer.is_object() || !answer.contains("code") || !answer["code"].is_string()) return false;
  const std::string code = answer["code"];
  if (code == "E401001" && sent_session) {
    // The same code answers a clock out of the allowed window: that is no reason to start over.
    const std::string error = answer.contains("error") && answer["error"].is_string() ? answer["error"].get<std::string>() : "";
    // The missing first letter lets both "Timestamp" and "timestamp" match. An answer without an
    // error text contains neither and counts as disowning.
    return error.find("imestamp") == std::string::npos;
  }
  // A missing record says something about this player only if it was the player's own. An E401001
  // to a request without a session also ends here and gives false.
  return code == "E404001" && own_record;
}

void note_player_disowned() { g_disowned = true; }
bool player_disowned() { return g_disowned; }
void clear_player_disowned() { g_disowned = false; }

void forget_session() {
  auto& prefs = engine::preferences();
  // Empty strings stand for no session, which is what load_session_token tests for. The disowned
  // flag is left alone.
  prefs.set_string(kSessionUserKey, "");
  prefs.set_string(kSessionTokenKey, "");
}

std::optional<Session> parse_sign_up(std::string_view text, std::string* error) {
  auto refuse = [&](const char* why) -> std::optional<Session> {
    // Written only on refusal; after a success the caller's string keeps its old content.
    if (error != nullptr) *error = why;
    return std::nullopt;
  };
  const auto answer = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (!answer.is_object()) return refuse("the sign-up answer is not a JSON object");
  Session s;
  if (answer.contains("objectId") && answer["objectId"].is_string()) s.user_id = answer["objectId"];
  if (answer.contains("sessionToken") && answer["sessionToken"].is_string()) s.token = answer["sessionToken"];
  if (!ncmb::is_safe_path_segment(s.user_id)) return refuse("the sign-up answer has no usable objectId");
  // A sessionToken that is absent or not a string has left the field empty, which this check
  // refuses too.
  if (!fits_a_header(s.token)) return refuse("the sign-up answer has no usable sessionToken");
  return s;
}

}  // namespace bongaro::online
