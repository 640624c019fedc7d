#pragma once
// What changed between the world's triangle lists of two frames, as the tiles whose pixels may
// differ: the boxes of triangles only one of the lists holds. A pixel none of those touch is
// covered by the same triangles in the same order in both, so it comes out the same. The lists
// come sorted farthest first, so a triangle that stays keeps its depth and its place among those
// that stay: one walk down both lists, as a merge, pairs them.
#include <cstdint>
#include <span>
#include <vector>

#include "engine/sdl/damage_tiles.h"
#include "engine/world/triangle_list.h"

namespace engine::sdl {

class TriangleChanges {
 public:
  // Compares `triangles` (screen coordinates, y up from the bottom of a target `target_height`
  // pixels tall) with the list of the last call and marks in `out` where they differ. False when
  // there is nothing to compare with, or the triangles both hold come in another order: then
  // everything must be drawn again. Either way `triangles` is kept for the next call.
  bool compare(std::span<const world::ScreenTriangle> triangles, int target_height, DamageTiles& out);
  // Keeps `triangles` for the next compare() without comparing.
  void keep(std::span<const world::ScreenTriangle> triangles);
  // The next compare() answers false.
  void forget() { have_previous_ = false; }

 private:
  // What a triangle's pixels depend on, bit for bit, and where it comes in the list.
  struct Key {
    float v[10];  // three corners' x and y, then r, g, b, a
    std::uint32_t rank;  // the depth, ordered as the list is: larger first
  };
  static Key key_of(const world::ScreenTriangle& t);
  static bool same(const Key& a, const Key& b);
  static void mark_box(const Key& k, float height, DamageTiles& out);

  std::vector<Key> previous_, current_;
  std::vector<std::uint8_t> matched_;  // per entry of previous_
  bool have_previous_ = false;
};

}  // namespace engine::sdl
