#pragma once
// The world as the renderer rasterises it: screen-space triangles with their final flat-shaded colours,
// back faces removed, clipped to the near and far planes, sorted farthest first (painter's order).
// Buffers are kept between frames, so a steady scene builds its list without allocating.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/math.h"
#include "engine/world/camera_view.h"
#include "engine/world/mesh.h"

namespace engine::world {

// One directional light plus an ambient floor.
struct Light {
  Vec3 direction{0.35f, -0.75f, 0.55f};  // the way the light travels
  Color color = Color::white();
  float ambient = 0.45f;  // share of the colour a face turned away from the light keeps
};

struct ScreenTriangle {
  std::array<Vec3, 3> points;  // screen x, screen y, view depth
  Color color;
  float depth = 0;           // sort key: mean view depth of the corners, less the mesh layer bias
  std::uint32_t order = 0;   // submission order, breaks depth ties so the list is deterministic
};

struct MeshDraw {
  const Mesh* mesh = nullptr;
  Mat4 local_to_world{};
  Color tint = Color::white();
};

class TriangleList {
 public:
  void begin(const CameraView& camera, const Light& light = {});
  void add_mesh(const Mesh& mesh, const Mat4& local_to_world, Color tint = Color::white());
  // A camera-facing square of `size` world units centred on `world_position`, unlit (particles).
  void add_billboard(Vec3 world_position, float size, Color color);
  // The same as a camera-facing hexagon `size` across (a round dot, for orbs and sparks).
  void add_round_billboard(Vec3 world_position, float size, Color color);
  // A coin `size` across facing the camera, turned about its upright axis by `turn` radians (its
  // width shrinks as it spins): a darker rim whose upper left catches the light, around a face of
  // `color`. An octagon on the two halves of a larger one, 12 triangles; hexagons, 8 triangles,
  // for a coin under 8 pixels across its radius.
  void add_coin_billboard(Vec3 world_position, float size, float turn, Color color);
  // Sorts back to front; the list is ready to draw.
  void finish();

  // A list built in parts on several threads: this list's own triangles followed by those of each
  // of `parts` in turn (lists begun with the same camera and light, never finished themselves)
  // come out as if everything had been added to this one, in that order. The steps: sort_part(0)
  // on this list and sort_part(i + 1) on each parts[i], side by side; then begin_merge on one
  // thread; then merge_slice(s) for each s below `slices`, side by side. Each step reads only what
  // the steps before wrote. Parts hold fewer than 2^27 triangles each.
  static constexpr std::size_t kMaxParts = 31;
  void sort_part(std::size_t place);
  void begin_merge(std::span<const TriangleList* const> parts, std::size_t slices);
  void merge_slice(std::size_t slice);

  // The sorted list, once finish() has run.
  std::span<const ScreenTriangle> triangles() const { return {triangles_.data(), sorted_}; }
  const CameraView& camera() const { return camera_; }

  // begin + add_mesh for each draw + finish.
  std::span<const ScreenTriangle> build(const CameraView& camera, std::span<const MeshDraw> draws,
                                        const Light& light = {});

 private:
  // p0-p2 are the view points of the mesh's corners `indices`, whose projections `screen` holds.
  void emit_triangle(const Vec3& p0, const Vec3& p1, const Vec3& p2, Color color, float bias, const Vec3* screen,
                     const std::array<std::uint32_t, 3>& indices);
  // Sorts the keys of the triangles added so far, tagged as part `place`, into sorted_keys_.
  void sort_keys(std::size_t place);
  void emit_polygon(const Vec3* view_points, int count, Color color, float bias = 0);

  Vec3 project(Vec3 view_point) const;
  // The mesh lies wholly outside the view (none of its triangles could be kept).
  bool outside_view(const Mesh& mesh, const Mat4& to_view) const;

  CameraView camera_{};
  Mat4 view_{};  // camera_.view(), worked out once per list
  float focal_x_ = 1, focal_y_ = 1;
  Vec3 light_in_view_{0, -1, 0};
  Light light_{};
  std::uint32_t next_order_ = 0;
  std::vector<Vec3> view_scratch_, screen_scratch_;
  // A clipped triangle has at most 5 corners, a clipped quad 6.
  std::array<Vec3, 8> clip_a_, clip_b_, screen_;
  // Sorting moves 8-byte keys, then the triangles are laid out once in key order.
  std::vector<std::uint64_t> sort_keys_, sort_scratch_;
  const std::uint64_t* sorted_keys_ = nullptr;  // the sorted one of the two, after sort_part
  // What begin_merge worked out for merge_slice.
  struct Merge {
    std::size_t parts = 0, slices = 0;
    std::array<const std::uint64_t*, kMaxParts + 1> keys{};
    std::array<const ScreenTriangle*, kMaxParts + 1> sources{};
    std::array<std::size_t, kMaxParts + 1> sizes{};
    std::array<std::uint32_t, kMaxParts + 1> first_order{};  // a part's first submission index in the whole
    // starts[s][p]: the first key of part p in slice s (starts[slices][p]: the part's size).
    std::array<std::array<std::size_t, kMaxParts + 1>, kMaxParts + 2> starts{};
    std::array<std::size_t, kMaxParts + 1> first_out{};  // where slice s begins in the list
  } merge_;
  std::vector<ScreenTriangle> unsorted_;
  std::vector<ScreenTriangle> sorted_part_;  // a part's own triangles in key order, after sort_part
  std::vector<ScreenTriangle> triangles_;
  std::size_t sorted_ = 0;  // how many of triangles_ the sorted list holds
};

// Flat shade of a base colour for a face with unit normal `normal` (both in the same space as the
// light direction `light_travel`, which need not be unit length).
Color shade(Color base, Vec3 normal, Vec3 light_travel, const Light& light);

}  // namespace engine::world
