/*
 * Turns styled text into textures of white pixels whose alpha is the glyph coverage, and keeps
 * them in a list ordered by last use. A request is looked up by hash; a miss is broken into lines,
 * rendered line by line, merged into one alpha buffer and uploaded, after which the oldest blocks
 * are dropped to fit the limits. Measuring shares the line breaking but has its own table and
 * makes no textures. Both paths share one font whose size, weight and outline are switched as
 * needed, so each sets them before measuring or rendering.
 */
#include "engine/sdl/text_cache.h"

#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "engine/core/log.h"
#include "engine/sdl/draw_ops.h"

namespace engine::sdl {
namespace {

constexpr std::uint64_t kFnvOffset = 1469598103934665603ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;

// Takes the running hash and returns the next one, so fields chain; their order matters.
std::uint64_t mix_bytes(std::uint64_t h, const void* data, std::size_t n) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * kFnvPrime;
  return h;
}
// Hashes the value's raw bytes, so T must have no padding.
template <class T>
std::uint64_t mix(std::uint64_t h, T value) {
  return mix_bytes(h, &value, sizeof value);
}

// The hash only picks a slot; get() still compares text and style, since different texts can share
// one.
std::uint64_t hash_of(std::string_view text, const TextStyle& s) {
  std::uint64_t h = mix_bytes(kFnvOffset, text.data(), text.size());
  h = mix(h, s.pixel_size);
  h = mix(h, static_cast<int>(s.bold));
  h = mix(h, s.outline_px);
  h = mix(h, s.wrap_px);
  h = mix(h, s.break_size);
  h = mix(h, std::bit_cast<std::uint32_t>(s.line_spacing));
  return mix(h, std::bit_cast<std::uint32_t>(s.h_align));
}

// A line skip of 40 at spacing 1.2 gives 48; the floor of 1 keeps lines advancing at zero or
// negative spacing.
int line_height(Font& font, float spacing) {
  return std::max(1, static_cast<int>(std::lround(static_cast<float>(font.line_skip()) * spacing)));
}

// Alpha of a line surface laid into a block with the strongest coverage winning, so lines that touch
// (tight spacing) keep clean edges.
void lay_alpha(SDL_Surface* line, std::vector<std::uint8_t>& block, int block_w, int block_h, int at_x, int at_y) {
  if (SDL_MUSTLOCK(line)) SDL_LockSurface(line);
  const SDL_PixelFormat* f = line->format;
  for (int y = 0; y < line->h; ++y) {
    int by = at_y + y;
    if (by < 0 || by >= block_h) continue;
    const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(line->pixels) + y * line->pitch);
    for (int x = 0; x < line->w; ++x) {
      int bx = at_x + x;
      if (bx < 0 || bx >= block_w) continue;
      auto a = static_cast<std::uint8_t>((row[x] & f->Amask) >> f->Ashift);
      std::uint8_t& d = block[static_cast<std::size_t>(by) * static_cast<std::size_t>(block_w) + static_cast<std::size_t>(bx)];
      // Coverage 200 meeting 90 stays 200; adding them would thicken the edge.
      d = std::max(d, a);
    }
  }
  if (SDL_MUSTLOCK(line)) SDL_UnlockSurface(line);
}

// Textures match the targets' ARGB8888 so software blits need no conversion.
SDL_Texture* white_texture(SDL_Renderer* renderer, const std::vector<std::uint8_t>& alpha, int w, int h,
                           std::vector<Uint32>& pixels) {
  pixels.resize(alpha.size());
  // Colour stays white even where alpha is 0, so filtering at glyph edges does not pull in black.
  // Alpha 128 becomes 0x80FFFFFF.
  for (std::size_t i = 0; i < alpha.size(); ++i) pixels[i] = (static_cast<Uint32>(alpha[i]) << 24) | 0x00FFFFFFu;
  SDL_Texture* t = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
  if (!t) return nullptr;
  SDL_UpdateTexture(t, nullptr, pixels.data(), w * 4);
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  return t;
}

}  // namespace

// --- Font ---

std::unique_ptr<Font> Font::open(const FontChoice& choice, std::string& error) {
  if (choice.file.empty()) {
    error = choice.error.empty() ? std::string("no font file given; install the Debian package ") + kFontPackage
                                 : choice.error;
    return nullptr;
  }
  // SDL_ttf counts its starts: each open font holds one, given back by the destructor.
  if (TTF_Init() != 0) {
    error = std::string("SDL2_ttf could not start: ") + TTF_GetError();
    return nullptr;
  }
  std::unique_ptr<Font> f(new Font());
  f->font_ = TTF_OpenFontIndex(choice.file.c_str(), 32, choice.face_index);
  if (!f->font_) {
    // The error text is read before TTF_Quit. The destructor skips its own quit when font_ is
    // null, so this path must do it.
    error = "cannot open the font " + choice.file.string() + ": " + TTF_GetError();
    TTF_Quit();
    return nullptr;
  }
  TTF_SetFontHinting(f->font_, TTF_HINTING_LIGHT);
  f->choice_ = choice;
  f->size_ = 32;
  f->outline_ = 0;
  return f;
}

Font::~Font() {
  if (font_) {
    TTF_CloseFont(font_);
    TTF_Quit();
  }
}

// Only settings that differ are passed on, because SDL_ttf throws away its rendered glyphs when
// they change.
void Font::use(int pixel_size, bool bold, int outline_px) {
  pixel_size = std::max(1, pixel_size);
  if (pixel_size != size_) {
    TTF_SetFontSize(font_, pixel_size);
    size_ = pixel_size;
  }
  if (bold != bold_) {
    TTF_SetFontStyle(font_, bold ? TTF_STYLE_BOLD : TTF_STYLE_NORMAL);
    bold_ = bold;
  }
  if (outline_px != outline_) {
    TTF_SetFontOutline(font_, std::max(0, outline_px));
    outline_ = outline_px;
  }
}

int Font::width(std::string_view text) {
  if (text.empty()) return 0;
  // A string_view need not end in a null byte, which SDL_ttf requires, hence the copy into
  // scratch_.
  scratch_.assign(text);
  int w = 0, h = 0;
  if (TTF_SizeUTF8(font_, scratch_.c_str(), &w, &h) != 0) return 0;
  return w;
}

int Font::line_skip() const { return TTF_FontLineSkip(font_); }
int Font::height() const { return TTF_FontHeight(font_); }

// The caller frees the surface. Empty text and a failed render both give null.
SDL_Surface* Font::render(std::string_view text) {
  if (text.empty()) return nullptr;
  scratch_.assign(text);
  return TTF_RenderUTF8_Blended(font_, scratch_.c_str(), SDL_Color{255, 255, 255, 255});
}

// --- TextCache ---

std::unique_ptr<TextCache> TextCache::create(SDL_Renderer* renderer, const FontChoice& font, std::string& error) {
  std::unique_ptr<TextCache> cache(new TextCache());
  cache->renderer_ = renderer;
  cache->font_ = Font::open(font, error);
  if (!cache->font_) return nullptr;
  SDL_RendererInfo info{};
  if (renderer && SDL_GetRendererInfo(renderer, &info) == 0 && info.max_texture_width > 0)
    cache->max_texture_side_ = std::min(info.max_texture_width, info.max_texture_height);
  return cache;
}

TextCache::~TextCache() {
  // With holding off, release() destroys the textures at once instead of parking them.
  holding_ = false;
  for (Entry& e : blocks_) release(e);
  release_held();
}

// Destroys the parked textures and ends holding, so nothing may still be drawing with them.
void TextCache::release_held() {
  holding_ = false;
  for (SDL_Texture* t : held_) SDL_DestroyTexture(t);
  held_.clear();
}

void TextCache::set_limits(std::size_t max_bytes, std::size_t max_blocks) {
  max_bytes_ = max_bytes;
  max_blocks_ = std::max<std::size_t>(1, max_blocks);
  trim();
}

// Frees the textures and takes the entry's bytes off the total, but leaves removal from blocks_
// and index_ to the caller. While holding_ is set, textures go to held_ so that those already
// handed out stay valid until release_held().
void TextCache::release(Entry& e) {
  for (SDL_Texture* t : {e.block.fill, e.block.outline}) {
    if (!t) continue;
    if (holding_)
      held_.push_back(t);
    else
      SDL_DestroyTexture(t);
  }
  e.block = {};
  bytes_ -= e.bytes;
  e.bytes = 0;
}

void TextCache::trim() {
  // The front entry is the one just asked for; it always stays.
  while (blocks_.size() > 1 && (bytes_ > max_bytes_ || blocks_.size() > max_blocks_)) {
    Entry& last = blocks_.back();
    // The hash lives in the entry, so the index is cleaned before the entry is popped.
    index_.erase(last.hash);
    release(last);
    blocks_.pop_back();
  }
}

// The returned pointer lasts until its entry is evicted or replaced, which a later get() or
// set_limits() may do.
const TextBlock* TextCache::get(std::string_view text, const TextStyle& style) {
  const std::uint64_t h = hash_of(text, style);
  auto found = index_.find(h);
  if (found != index_.end()) {
    auto it = found->second;
    if (it->text == text && it->style == style) {
      // Splicing moves the list node without invalidating iterators, so index_ stays correct.
      if (it != blocks_.begin()) blocks_.splice(blocks_.begin(), blocks_, it);
      return &it->block;
    }
    // A different text with the same hash: the newer one takes the slot.
    release(*it);
    blocks_.erase(it);
    index_.erase(found);
  }
  blocks_.emplace_front();
  Entry& e = blocks_.front();
  e.hash = h;
  e.text.assign(text);
  e.style = style;
  index_[h] = blocks_.begin();
  make(e);
  e.block.serial = next_texture_serial();
  // Added only after make() has set e.bytes, and before trim(), so the new block counts against
  // the limit.
  bytes_ += e.bytes;
  ++made_;
  trim();
  return &e.block;
}

// Fills lines_ and line_widths_, overwriting the previous call's. The font must already be at
// style.pixel_size. With break_size 20 and pixel_size 30, breaks are chosen at 20 and the widths
// then measured at 30, so a line may come out wider than wrap_px.
void TextCache::layout(std::string_view text, const TextStyle& style) {
  Font& f = *font_;
  const bool elsewhere = style.wrap_px > 0 && style.break_size > 0 && style.break_size != style.pixel_size;
  if (elsewhere) f.use(style.break_size, style.bold, 0);
  break_lines(text, static_cast<float>(style.wrap_px),
              [&f](std::string_view piece) { return static_cast<float>(f.width(piece)); }, lines_);
  if (elsewhere) f.use(style.pixel_size, style.bold, 0);
  line_widths_.clear();
  for (const LineSpan& l : lines_) line_widths_.push_back(f.width(text.substr(l.begin, l.end - l.begin)));
}

// Expects a new entry with its text and style set. Metrics are filled in first, so a block that is
// blank or too large still reports its size, with null textures.
void TextCache::make(Entry& e) {
  const TextStyle& s = e.style;
  Font& f = *font_;
  f.use(s.pixel_size, s.bold, 0);
  layout(e.text, s);
  const int n = static_cast<int>(lines_.size());
  const int line_h = line_height(f, s.line_spacing);
  int w = 0;
  for (int lw : line_widths_) w = std::max(w, lw);
  const int h = (n - 1) * line_h + f.height();
  TextBlock& b = e.block;
  b.line_height = line_h;
  b.outline_px = s.outline_px;
  // Needs at least one line from layout(), even for empty text.
  const int last_w = line_widths_.back();
  // With a block 100 wide, a last line of 40 and h_align 0.5, the line starts at 30 and ends at
  // 70.
  b.last_line_end_x = std::round(static_cast<float>(w - last_w) * s.h_align) + static_cast<float>(last_w);
  b.last_line_top = static_cast<float>((n - 1) * line_h);
  b.width = w;
  b.height = h;
  if (w <= 0 || h <= 0) return;  // only spaces: nothing to draw
  const int o = std::max(0, s.outline_px);
  if (w + 2 * o > max_texture_side_ || h + 2 * o > max_texture_side_) {
    log::warn("text: \"{}\" at {} px is too large to draw ({}x{})", e.text.substr(0, 40), s.pixel_size, w, h);
    return;
  }
  auto line_x = [&](int i) {
    return static_cast<int>(std::lround(static_cast<float>(w - line_widths_[static_cast<std::size_t>(i)]) * s.h_align));
  };
  // Lines are rendered before the block is sized: a line's surface can be taller than the font's
  // height when letters hang below the descent line, and those rows must not be cut off.
  auto render_lines = [&](std::vector<SDL_Surface*>& out, int box_h) {
    out.clear();
    int below = 0;
    for (int i = 0; i < n; ++i) {
      const LineSpan& l = lines_[static_cast<std::size_t>(i)];
      SDL_Surface* line = f.render(std::string_view(e.text).substr(l.begin, l.end - l.begin));
      out.push_back(line);
      if (line) below = std::max(below, i * line_h + line->h - box_h);
    }
    return below;
  };
  // Reuses alpha_ for each block and frees the surfaces, so the texture must be made before the
  // next call.
  auto lay_lines = [&](std::vector<SDL_Surface*>& lines, int block_w, int block_h) {
    alpha_.assign(static_cast<std::size_t>(block_w) * static_cast<std::size_t>(block_h), 0);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (!lines[i]) continue;
      lay_alpha(lines[i], alpha_, block_w, block_h, line_x(static_cast<int>(i)), static_cast<int>(i) * line_h);
      SDL_FreeSurface(lines[i]);
    }
    lines.clear();
  };
  int below = render_lines(fill_lines_, h);
  if (o > 0) {
    // Outlined surfaces are larger by o on each side, so the same line offsets fit a block 2 * o
    // wider and higher.
    f.use(s.pixel_size, s.bold, o);
    below = std::max(below, render_lines(outline_lines_, h + 2 * o));
    f.use(s.pixel_size, s.bold, 0);
  }
  // Both textures hang the same distance below their boxes, so the outline stays around the fill.
  b.ink_below = std::clamp(below, 0, max_texture_side_ - h - 2 * o);
  std::vector<Uint32> rgba;
  lay_lines(fill_lines_, w, h + b.ink_below);
  b.fill = white_texture(renderer_, alpha_, w, h + b.ink_below, rgba);
  e.bytes += alpha_.size() * 4;
  if (o > 0) {
    const int ow = w + 2 * o, oh = h + 2 * o + b.ink_below;
    lay_lines(outline_lines_, ow, oh);
    b.outline = white_texture(renderer_, alpha_, ow, oh, rgba);
    e.bytes += alpha_.size() * 4;
  }
  if (!b.fill) log::warn("text: could not make a texture: {}", SDL_GetError());
}

// Gives the box size without rendering. Results are stored under a hash, and the full key is
// compared before one is reused; a clash simply overwrites the older result.
Vec2 TextCache::measure(std::string_view text, int pixel_size, bool bold, float wrap_px, float line_spacing) {
  std::uint64_t h = mix_bytes(kFnvOffset, text.data(), text.size());
  h = mix(h, pixel_size);
  h = mix(h, static_cast<int>(bold));
  h = mix(h, std::bit_cast<std::uint32_t>(wrap_px));
  h = mix(h, std::bit_cast<std::uint32_t>(line_spacing));
  auto it = measures_.find(h);
  if (it != measures_.end() && it->second.text == text && it->second.pixel_size == pixel_size &&
      it->second.bold == bold && it->second.wrap_px == wrap_px && it->second.line_spacing == line_spacing)
    return it->second.size;

  Font& f = *font_;
  f.use(pixel_size, bold, 0);
  TextStyle style;
  style.pixel_size = pixel_size;
  style.bold = bold;
  style.wrap_px = static_cast<int>(std::floor(std::max(0.0f, wrap_px)));
  // A width of 0.4 floors to 0, so it is raised to 1 to stay a positive limit.
  if (wrap_px > 0 && style.wrap_px < 1) style.wrap_px = 1;
  layout(text, style);
  int w = 0;
  for (int lw : line_widths_) w = std::max(w, lw);
  const int n = static_cast<int>(lines_.size());
  Vec2 size{static_cast<float>(w), static_cast<float>((n - 1) * line_height(f, line_spacing) + f.height())};
  // The table keeps no order of use, so it is emptied whole at 4096 results.
  if (measures_.size() >= 4096) measures_.clear();
  measures_[h] = Measure{std::string(text), pixel_size, bold, wrap_px, line_spacing, size};
  return size;
}

}  // namespace engine::sdl
