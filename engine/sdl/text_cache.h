#pragma once
// Text as textures: each (text, size, style) is laid out and rasterised once with SDL2_ttf into a
// white block (and a white outline block when asked), then reused from a least-recently-used cache;
// drawing tints it. Steady frames therefore only look blocks up, and make no allocation.
#include <SDL2/SDL.h>

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/math.h"
#include "engine/sdl/font_lookup.h"
#include "engine/sdl/text_layout.h"

typedef struct _TTF_Font TTF_Font;

namespace engine::sdl {

struct TextStyle {
  int pixel_size = 32;     // em size in pixels
  bool bold = false;
  int outline_px = 0;      // 0: no outline block
  int wrap_px = 0;         // 0: lines break at newlines only
  // Where the lines break is decided at this size (wrap_px in its pixels), the size the layout
  // measured at; 0: at pixel_size. Rounded glyph advances make small sizes relatively wider, so
  // breaking at the drawn size could add lines the layout never made room for.
  int break_size = 0;
  float line_spacing = 1;  // multiplies the font's line distance
  float h_align = 0.5f;    // lines inside the block: 0 left, 0.5 centred, 1 right
  bool operator==(const TextStyle&) const = default;
};

struct TextBlock {
  SDL_Texture* fill = nullptr;     // null when the text shows nothing
  SDL_Texture* outline = nullptr;  // outline_px larger on every side; null without an outline
  int width = 0, height = 0;       // the fill block's layout box, pixels (where the lines sit)
  // Rows drawn below the layout box: letters that hang lower than the font's descent line ("g",
  // "y" in many fonts). The textures are this much taller; placing text uses the box alone.
  int ink_below = 0;
  int outline_px = 0;
  int line_height = 0;
  // Where the last line ends (a caret goes there), from the block's top-left corner.
  float last_line_end_x = 0;
  float last_line_top = 0;
  std::uint64_t serial = 0;  // what the textures hold (see next_texture_serial)
};

// A font opened once and sized per request.
class Font {
 public:
  static std::unique_ptr<Font> open(const FontChoice& choice, std::string& error);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // Sets the size and style the next calls use (cheap when unchanged).
  void use(int pixel_size, bool bold, int outline_px = 0);
  int width(std::string_view text);  // of one line, pixels
  int line_skip() const;
  int height() const;
  // A white line of text, or null (empty text, failure).
  SDL_Surface* render(std::string_view text);
  TTF_Font* ttf() const { return font_; }
  const FontChoice& choice() const { return choice_; }

 private:
  Font() = default;
  TTF_Font* font_ = nullptr;
  FontChoice choice_;
  int size_ = -1, outline_ = -1;
  bool bold_ = false;
  std::string scratch_;  // NUL-terminated copies for SDL2_ttf
};

class TextCache {
 public:
  // Draws with `renderer` (not owned); opens its own copy of the font.
  static std::unique_ptr<TextCache> create(SDL_Renderer* renderer, const FontChoice& font, std::string& error);
  ~TextCache();
  TextCache(const TextCache&) = delete;
  TextCache& operator=(const TextCache&) = delete;

  // The block for `text` in `style`, made on first use. Null when it cannot be made (no texture).
  const TextBlock* get(std::string_view text, const TextStyle& style);
  // The size `text` takes at `pixel_size` (pixels), wrapped at `wrap_px` (0: newlines only).
  Vec2 measure(std::string_view text, int pixel_size, bool bold, float wrap_px, float line_spacing);

  // While held, textures of blocks that go are kept until release_held(): a frame's drawing list
  // may still name them.
  void hold_textures() { holding_ = true; }
  void release_held();

  // Least recently used blocks go once either limit is passed.
  void set_limits(std::size_t max_bytes, std::size_t max_blocks);
  std::size_t block_count() const { return blocks_.size(); }
  std::size_t bytes() const { return bytes_; }
  // Blocks made so far (a second draw of the same text adds none).
  std::uint64_t blocks_made() const { return made_; }
  Font& font() { return *font_; }

 private:
  struct Entry {
    std::uint64_t hash = 0;
    std::string text;
    TextStyle style;
    TextBlock block;
    std::size_t bytes = 0;
  };
  struct Measure {
    std::string text;
    int pixel_size = 0;
    bool bold = false;
    float wrap_px = 0;
    float line_spacing = 1;
    Vec2 size;
  };
  TextCache() = default;
  void make(Entry& e);
  void layout(std::string_view text, const TextStyle& style);
  void release(Entry& e);
  void trim();

  SDL_Renderer* renderer_ = nullptr;
  std::unique_ptr<Font> font_;
  std::list<Entry> blocks_;  // most recently used first
  std::unordered_map<std::uint64_t, std::list<Entry>::iterator> index_;
  std::unordered_map<std::uint64_t, Measure> measures_;
  std::vector<LineSpan> lines_;
  std::vector<int> line_widths_;
  std::vector<std::uint8_t> alpha_;
  std::vector<SDL_Surface*> fill_lines_, outline_lines_;  // rendered lines while a block is made
  std::size_t bytes_ = 0;
  std::size_t max_bytes_ = 48u << 20;
  std::size_t max_blocks_ = 768;
  std::uint64_t made_ = 0;
  bool holding_ = false;
  std::vector<SDL_Texture*> held_;
  int max_texture_side_ = 8192;
};

}  // namespace engine::sdl
