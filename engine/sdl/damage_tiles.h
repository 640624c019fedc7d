#pragma once
// The parts of a target that must be drawn again, as tiles of 64 columns by 8 rows: the span
// filler's coverage words and bands, so it can pass over whole tiles that stay as they were.
#include <SDL2/SDL.h>

#include <cstdint>
#include <vector>

namespace engine::sdl {

class DamageTiles {
 public:
  static constexpr int kTileWidth = 64, kTileHeight = 8;

  // A target of `width` x `height` pixels with no tile marked. Keeps its storage.
  void reset(int width, int height);
  void mark_all();
  // Marks the tiles the pixel box [x0, x1) x [y0, y1) touches (top-down, cut to the target).
  void mark(int x0, int y0, int x1, int y1) {
    x0 = x0 < 0 ? 0 : x0, y0 = y0 < 0 ? 0 : y0;
    x1 = x1 > width_ ? width_ : x1, y1 = y1 > height_ ? height_ : y1;
    if (x0 >= x1 || y0 >= y1) return;
    // Counted when asked: a frame can mark tens of thousands of small boxes.
    counted_ = false;
    const int tx0 = x0 / kTileWidth, tx1 = (x1 - 1) / kTileWidth;
    for (int ty = y0 / kTileHeight, end = (y1 - 1) / kTileHeight; ty <= end; ++ty) {
      std::uint8_t* row = marked_.data() + static_cast<std::size_t>(ty) * static_cast<std::size_t>(columns_);
      for (int tx = tx0; tx <= tx1; ++tx) row[tx] = 1;
    }
  }
  void mark(const SDL_Rect& r) { mark(r.x, r.y, r.x + r.w, r.y + r.h); }

  bool marked(int tile_x, int tile_y) const {
    return marked_[static_cast<std::size_t>(tile_y) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(tile_x)] != 0;
  }
  // Whether any tile the box touches is marked, and whether every one is.
  bool touches(const SDL_Rect& r) const;
  bool covers(const SDL_Rect& r) const;
  std::size_t count() const;  // of marked tiles
  bool any() const { return count() > 0; }
  bool all() const { return count() == marked_.size(); }
  std::size_t tiles() const { return marked_.size(); }
  int width() const { return width_; }
  int height() const { return height_; }

  // The marked area as rectangles (cut to the target) that do not overlap: runs of marked tiles in
  // each row of tiles, a run joined with the one below when they span the same columns.
  void rects(std::vector<SDL_Rect>& out) const;

 private:
  // The tile range a box touches; false when it lies outside the target.
  bool tiles_of(int x0, int y0, int x1, int y1, int& tx0, int& ty0, int& tx1, int& ty1) const;

  int width_ = 0, height_ = 0, columns_ = 0, rows_ = 0;
  mutable std::size_t count_ = 0;
  mutable bool counted_ = true;  // count_ is up to date
  std::vector<std::uint8_t> marked_;
  mutable std::vector<std::size_t> open_, next_;  // rects() scratch
};

}  // namespace engine::sdl
