#pragma once
// Low-poly shapes for the game's procedural models: boxes, ellipsoids and tapered cylinders with flat
// colours, placed by a transform, gathered into one engine mesh.
#include <functional>
#include <string>

#include "engine/core/math.h"
#include "engine/world/mesh.h"

namespace bongaro::assets {

using engine::Color;
using engine::Mat4;
using engine::Quat;
using engine::Vec3;

// Colour of a face from the outward direction of its centre in the shape's own unit frame
// (+y up, +z front), so a shape can carry a painted region such as a face mask or a chest patch.
using FacePaint = std::function<Color(Vec3 direction)>;

class MeshBuilder {
 public:
  explicit MeshBuilder(std::string name = {}) { mesh_.name = std::move(name); }

  // Axis-aligned in the placement's frame.
  void box(Vec3 center, Vec3 size, Color color, Quat rotation = {});
  // `segments` around the y axis, `rings` from pole to pole (at least 3 and 2).
  void ellipsoid(Vec3 center, Vec3 radii, int segments, int rings, Color color, Quat rotation = {});
  void ellipsoid(Vec3 center, Vec3 radii, int segments, int rings, const FacePaint& paint, Quat rotation = {});
  // Along +y from the centre of its base; radii may differ (a cone has radius_top 0).
  void cylinder(Vec3 base, float radius_bottom, float radius_top, float height, int sides, Color color,
                bool cap_bottom = true, bool cap_top = true, Quat rotation = {});
  void cylinder(Vec3 base, float radius_bottom, float radius_top, float height, int sides, const FacePaint& paint,
                bool cap_bottom = true, bool cap_top = true, Quat rotation = {});
  // A flat regular polygon in the placement's xz plane (after `rotation`), facing +y or -y.
  void disc(Vec3 center, float radius, int sides, Color color, bool facing_up = true, Quat rotation = {});
  // A flat quad (corners in order around it), one-sided: its front is the side from which the corners
  // run clockwise.
  void quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Color color);
  void triangle(Vec3 a, Vec3 b, Vec3 c, Color color);

  // Everything added afterwards goes through this placement first (default: identity).
  void set_placement(const Mat4& placement) { placement_ = placement; }
  void set_double_sided(bool two_sided) { mesh_.double_sided = two_sided; }
  // Triangles added afterwards are drawn over lower layers they lie on (see Mesh::triangle_layers).
  void set_layer(int layer);
  void set_layer_bias(float world_units) { mesh_.layer_bias = world_units; }

  std::size_t triangle_count() const { return mesh_.triangles.size(); }
  // The finished mesh; the builder is empty afterwards.
  engine::world::MeshPtr build();

 private:
  std::uint32_t vertex(Vec3 p);
  // Adds the triangle with its front facing along `outward` (winding fixed as needed).
  void oriented(std::uint32_t a, std::uint32_t b, std::uint32_t c, Vec3 outward, Color color);

  void push_triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c, Color color);

  engine::world::Mesh mesh_;
  Mat4 placement_{};
  std::uint8_t layer_ = 0;
};

}  // namespace bongaro::assets
