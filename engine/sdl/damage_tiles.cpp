/*
 * Keeps one byte per tile, row by row, for the parts of a target to redraw. reset() sets the grid
 * and comes first: before it the target is 0 x 0 and marks are cut away entirely. Queries turn
 * half-open pixel boxes into inclusive tile ranges, and rects() merges the marked tiles into
 * rectangles. Even const calls write the cached count or scratch lists, so one object must not be
 * used from two threads at once.
 */
#include "engine/sdl/damage_tiles.h"

#include <algorithm>

namespace engine::sdl {

void DamageTiles::reset(int width, int height) {
  width_ = std::max(0, width);
  height_ = std::max(0, height);
  // Rounded up so that a partial tile at the edge counts: a width of 100 gives (100 + 63) / 64 = 2
  // columns.
  columns_ = (width_ + kTileWidth - 1) / kTileWidth;
  rows_ = (height_ + kTileHeight - 1) / kTileHeight;
  marked_.assign(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_), 0);
  count_ = 0;
  counted_ = true;
  // rects() holds at most a rect per tile, and a row of tiles has at most half its columns open.
  open_.reserve(static_cast<std::size_t>(columns_));
  next_.reserve(static_cast<std::size_t>(columns_));
}

std::size_t DamageTiles::count() const {
  if (!counted_) {
    count_ = static_cast<std::size_t>(std::count(marked_.begin(), marked_.end(), std::uint8_t{1}));
    counted_ = true;
  }
  return count_;
}

void DamageTiles::mark_all() {
  std::fill(marked_.begin(), marked_.end(), std::uint8_t{1});
  count_ = marked_.size();
  counted_ = true;
}

bool DamageTiles::tiles_of(int x0, int y0, int x1, int y1, int& tx0, int& ty0, int& tx1, int& ty1) const {
  x0 = std::max(x0, 0), y0 = std::max(y0, 0);
  x1 = std::min(x1, width_), y1 = std::min(y1, height_);
  if (x0 >= x1 || y0 >= y1) return false;
  // The box ends before x1, so its last pixel is x1 - 1: a box from 0 to 64 touches column 0
  // alone. Without the subtraction a box reaching the target's edge could give a column past the
  // grid.
  tx0 = x0 / kTileWidth, tx1 = (x1 - 1) / kTileWidth;
  ty0 = y0 / kTileHeight, ty1 = (y1 - 1) / kTileHeight;
  return true;
}

bool DamageTiles::touches(const SDL_Rect& r) const {
  int tx0, ty0, tx1, ty1;
  if (!tiles_of(r.x, r.y, r.x + r.w, r.y + r.h, tx0, ty0, tx1, ty1)) return false;
  for (int ty = ty0; ty <= ty1; ++ty)
    for (int tx = tx0; tx <= tx1; ++tx)
      if (marked(tx, ty)) return true;
  return false;
}

bool DamageTiles::covers(const SDL_Rect& r) const {
  int tx0, ty0, tx1, ty1;
  // A box with no pixel in the target has nothing left unmarked, so it counts as covered, while
  // touches() gives false for it.
  if (!tiles_of(r.x, r.y, r.x + r.w, r.y + r.h, tx0, ty0, tx1, ty1)) return true;
  for (int ty = ty0; ty <= ty1; ++ty)
    for (int tx = tx0; tx <= tx1; ++tx)
      if (!marked(tx, ty)) return false;
  return true;
}

void DamageTiles::rects(std::vector<SDL_Rect>& out) const {
  out.clear();
  // Rects that reach the bottom of the row of tiles above, left to right.
  open_.clear();
  for (int ty = 0; ty < rows_; ++ty) {
    next_.clear();
    // Runs and open rects both go left to right, so this index never has to step back within a
    // row.
    std::size_t above = 0;
    for (int tx = 0; tx < columns_;) {
      if (!marked(tx, ty)) {
        ++tx;
        continue;
      }
      int end = tx;
      while (end < columns_ && marked(end, ty)) ++end;
      const int x0 = tx * kTileWidth, x1 = std::min(width_, end * kTileWidth);
      const int y0 = ty * kTileHeight, y1 = std::min(height_, (ty + 1) * kTileHeight);
      while (above < open_.size() && out[open_[above]].x < x0) ++above;
      // Only an exact match in left edge and width is extended; a {0, 0, 64, 8} rect above the
      // same run grows to height 16. open_ holds indices because push_back may move the rects in
      // memory.
      if (above < open_.size() && out[open_[above]].x == x0 && out[open_[above]].w == x1 - x0) {
        out[open_[above]].h = y1 - out[open_[above]].y;
        next_.push_back(open_[above]);
      } else {
        next_.push_back(out.size());
        out.push_back({x0, y0, x1 - x0, y1 - y0});
      }
      tx = end;
    }
    // Rects not continued in this row drop out here, so a run below a gap starts a new one.
    open_.swap(next_);
  }
}

}  // namespace engine::sdl
