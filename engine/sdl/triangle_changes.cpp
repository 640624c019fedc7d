#include "engine/sdl/triangle_changes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace engine::sdl {

namespace {

// Float bits as an unsigned number in the float's order.
std::uint32_t ordered(float f) {
  const auto bits = std::bit_cast<std::uint32_t>(f);
  return bits & 0x80000000u ? ~bits : bits | 0x80000000u;
}

// Triangles of one depth compared with each other at most this far apart in their runs.
constexpr std::size_t kRunReach = 16;

}  // namespace

TriangleChanges::Key TriangleChanges::key_of(const world::ScreenTriangle& t) {
  return {{t.points[0].x, t.points[0].y, t.points[1].x, t.points[1].y, t.points[2].x, t.points[2].y, t.color.r,
           t.color.g, t.color.b, t.color.a},
          ordered(t.depth)};
}

bool TriangleChanges::same(const Key& a, const Key& b) { return std::memcmp(a.v, b.v, sizeof a.v) == 0; }

void TriangleChanges::mark_box(const Key& k, float height, DamageTiles& out) {
  float x0 = k.v[0], x1 = k.v[0], y0 = k.v[1], y1 = k.v[1];
  for (int i = 1; i < 3; ++i) {
    const float x = k.v[2 * i], y = k.v[2 * i + 1];
    x0 = x < x0 ? x : x0, x1 = x > x1 ? x : x1;
    y0 = y < y0 ? y : y0, y1 = y > y1 ? y : y1;
  }
  // A corner that is not a number draws nothing; far corners are cut to the target first.
  if (!(x0 <= x1) || !(y0 <= y1)) return;
  // Truncation and two pixels each way: a pixel more than any span the triangle could fill.
  auto cut = [](float v) { return static_cast<int>(std::clamp(v, -1.0e6f, 1.0e6f)); };
  out.mark(cut(x0) - 2, cut(height - y1) - 2, cut(x1) + 2, cut(height - y0) + 2);
}

void TriangleChanges::keep(std::span<const world::ScreenTriangle> triangles) {
  previous_.resize(triangles.size());
  for (std::size_t i = 0; i < triangles.size(); ++i) previous_[i] = key_of(triangles[i]);
  have_previous_ = true;
}

bool TriangleChanges::compare(std::span<const world::ScreenTriangle> triangles, int target_height, DamageTiles& out) {
  const auto height = static_cast<float>(target_height);
  current_.resize(triangles.size());
  for (std::size_t i = 0; i < triangles.size(); ++i) current_[i] = key_of(triangles[i]);
  const bool comparable = have_previous_;
  if (comparable) {
    matched_.assign(previous_.size(), 0);
    const std::size_t old_n = previous_.size(), new_n = current_.size();
    std::size_t i = 0, j = 0;
    while (i < old_n && j < new_n) {
      const std::uint32_t rank = previous_[i].rank;
      if (rank != current_[j].rank) {
        // The one that comes first has no partner at its depth in the other list.
        if (rank > current_[j].rank)
          ++i;
        else
          mark_box(current_[j++], height, out);
        continue;
      }
      // Runs of one depth in both: pair them in order, each with the next equal one.
      std::size_t i_end = i, j_end = j;
      while (i_end < old_n && previous_[i_end].rank == rank) ++i_end;
      while (j_end < new_n && current_[j_end].rank == rank) ++j_end;
      std::size_t next = i;
      for (; j < j_end; ++j) {
        std::size_t k = next;
        while (k < i_end && k - next < kRunReach && !same(previous_[k], current_[j])) ++k;
        if (k < i_end && k - next < kRunReach) {
          matched_[k] = 1;
          next = k + 1;
        } else {
          mark_box(current_[j], height, out);
        }
      }
      i = i_end;
    }
    for (; j < new_n; ++j) mark_box(current_[j], height, out);
    for (std::size_t k = 0; k < old_n; ++k)
      if (!matched_[k]) mark_box(previous_[k], height, out);
  }
  previous_.swap(current_);
  have_previous_ = true;
  return comparable;
}

}  // namespace engine::sdl
