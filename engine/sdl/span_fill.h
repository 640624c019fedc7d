#pragma once
// Flat-coloured screen triangles filled straight into a 32-bit surface, a row span at a time. SDL's
// software renderer tests every pixel of a triangle's bounding box through its command queue, which
// costs most of a frame once a crowd is on the stage; spans cost one store per covered pixel.
//
// The list comes sorted farthest first. Its opaque triangles are filled nearest first, each row
// remembering in a bit per pixel what is already covered, so a pixel hidden behind the crowd's front row is never
// written, and each pixel remembering which triangle wrote it. Bands of rows count their wholly
// covered words, so a triangle lying wholly behind what is already filled is passed over without
// walking its rows. The see-through triangles then blend
// in list order (as SDL_BLENDMODE_BLEND does) over the pixels whose opaque triangle comes before
// them in the list. The picture is the one drawing the whole list in order would give. Pixel
// centres are sampled with the top-left rule, so triangles sharing an edge meet without gaps or
// doubly blended seams.
#include <SDL2/SDL.h>

#include <cstdint>
#include <span>
#include <vector>

#include "engine/sdl/damage_tiles.h"
#include "engine/world/triangle_list.h"

namespace engine::sdl {

struct SpanTarget;

// True when `surface` can take spans: 32 bits a pixel, no RLE, no lock needed.
bool can_fill_spans(const SDL_Surface* surface);

class SpanFiller {
 public:
  // Fills `triangles` (screen coordinates, y up from the bottom of the surface) inside `clip`
  // (top-down pixels, cut to the surface). The surface must pass can_fill_spans. With `background`,
  // the pixels of the clip that no opaque triangle covers take it first (the same as filling the
  // clip with it beforehand, without writing the covered pixels twice). With `only`, of the same
  // size as the surface, pixels outside its marked tiles are left as they are.
  void fill(SDL_Surface* surface, const SDL_Rect& clip, std::span<const world::ScreenTriangle> triangles,
            const SDL_Color* background = nullptr, const DamageTiles* only = nullptr);

 private:
  // Where opaque triangles note which of them wrote a pixel (top-down, exclusive ends).
  struct OwnedBox {
    bool any = false;  // false: no see-through triangle, nothing to note
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  };
  void start_coverage(const SpanTarget& t, std::size_t rows);
  // True when every pixel in the box (top-down, exclusive ends, already inside the clip) is covered.
  bool hidden(int col_begin, int col_end, int row_begin, int row_end) const;
  OwnedBox sort_by_opacity(std::span<const world::ScreenTriangle> triangles, float height, const SpanTarget& t);
  void fill_opaque(const SpanTarget& t, std::span<const world::ScreenTriangle> triangles, float height,
                   const SDL_FRect& guard, const OwnedBox& owned);
  void cover_span(const SpanTarget& t, int row, int begin, int end, std::uint32_t value, std::uint32_t index,
                  const OwnedBox& owned);
  void fill_background(const SpanTarget& t, const SDL_Color& background);
  void blend_see_through(const SpanTarget& t, std::span<const world::ScreenTriangle> triangles, float height,
                         const SDL_FRect& guard);

  // Kept between frames, so a frame does not allocate.
  std::vector<std::uint64_t> covered_;  // a bit per pixel, rows of words_ words
  std::vector<std::uint32_t> owner_;    // per covered pixel: the list index that wrote it
  // Per band of kBandRows rows and word: how many of the band's rows have that word wholly covered.
  static constexpr std::size_t kBandRows = 8;
  std::vector<std::uint8_t> full_rows_;
  std::size_t words_ = 0;
  std::vector<std::uint8_t> opaque_;        // per triangle of the list: 1 when opaque
  std::vector<std::uint32_t> see_through_;  // list indices of the see-through triangles, in order
  std::vector<SDL_Vertex> scratch_;
};

}  // namespace engine::sdl
