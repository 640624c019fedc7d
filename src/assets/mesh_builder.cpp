/*
 * Turns simple shapes into the triangles of one engine mesh. A shape works out its corners,
 * vertex() places them, oriented() settles which way each triangle faces, and push_triangle()
 * stores it with its colour and, once in use, its layer. Placement and layer are state that
 * affects only what is added later, so they must be set before the shape they are meant for.
 * build() hands the mesh over and leaves the builder ready for another of the same name.
 */
#include "src/assets/mesh_builder.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace bongaro::assets {

using engine::cross;
using engine::dot;
using engine::kPi;

// Applies the placement at once and always appends: vertices are never merged, and a later
// set_placement leaves them where they are.
std::uint32_t MeshBuilder::vertex(Vec3 p) {
  mesh_.vertices.push_back(placement_.transform_point(p));
  return static_cast<std::uint32_t>(mesh_.vertices.size() - 1);
}

// Swaps two corners if the triangle's normal points away from outward, so shapes may list corners
// in either order. For (0,0,0), (1,0,0), (0,0,1) the normal is -y; with outward +y the last two
// change places. The vertices are already placed, so outward must be in the placed frame too.
void MeshBuilder::oriented(std::uint32_t a, std::uint32_t b, std::uint32_t c, Vec3 outward, Color color) {
  const auto& v = mesh_.vertices;
  Vec3 n = cross(v[b] - v[a], v[c] - v[a]);
  // Written as a negated test so that a NaN length is dropped as well. The vertices stay in the
  // mesh, merely unused by this triangle.
  if (!(n.length() > 1e-12f)) return;  // degenerate (a pole, a zero radius)
  if (dot(n, outward) < 0) std::swap(b, c);
  push_triangle(a, b, c, color);
}

void MeshBuilder::push_triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c, Color color) {
  mesh_.triangles.push_back({a, b, c});
  mesh_.triangle_colors.push_back(color);
  // Colours and layers run parallel to triangles. Once the layer list has entries, each new
  // triangle must add one, or later entries would belong to the wrong triangle.
  if (!mesh_.triangle_layers.empty()) mesh_.triangle_layers.push_back(layer_);
}

void MeshBuilder::set_layer(int layer) {
  layer_ = static_cast<std::uint8_t>(std::clamp(layer, 0, 255));
  // Layers are stored only once a mesh uses them; earlier triangles are on layer 0.
  if (layer_ != 0 && mesh_.triangle_layers.empty()) mesh_.triangle_layers.assign(mesh_.triangles.size(), 0);
}

void MeshBuilder::box(Vec3 center, Vec3 size, Color color, Quat rotation) {
  const Vec3 h = size * 0.5f;
  const Vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  // Each face gets its own four vertices, 24 in all for 12 triangles.
  for (int axis = 0; axis < 3; ++axis) {
    for (float sign : {-1.0f, 1.0f}) {
      Vec3 n = axes[axis] * sign;
      // The next two axes in cyclic order span the face. On the negative sides this order winds
      // the wrong way round, which oriented() corrects.
      Vec3 u = axes[(axis + 1) % 3], w = axes[(axis + 2) % 3];
      Vec3 face = engine::scale(n, h);
      Vec3 du = engine::scale(u, h), dw = engine::scale(w, h);
      Vec3 corners[4] = {face - du - dw, face + du - dw, face + du + dw, face - du + dw};
      std::uint32_t idx[4];
      for (int i = 0; i < 4; ++i) idx[i] = vertex(center + rotation.rotate(corners[i]));
      Vec3 outward = placement_.transform_vector(rotation.rotate(n));
      oriented(idx[0], idx[1], idx[2], outward, color);
      oriented(idx[0], idx[2], idx[3], outward, color);
    }
  }
}

void MeshBuilder::ellipsoid(Vec3 center, Vec3 radii, int segments, int rings, Color color, Quat rotation) {
  ellipsoid(center, radii, segments, rings, [color](Vec3) { return color; }, rotation);
}

// Makes (rings - 1) * segments + 2 vertices: 8 segments and 6 rings give 42, and 80 triangles.
// Both triangles of a grid cell share one colour, asked from paint once.
void MeshBuilder::ellipsoid(Vec3 center, Vec3 radii, int segments, int rings, const FacePaint& paint, Quat rotation) {
  segments = std::max(segments, 3);
  rings = std::max(rings, 2);
  // Unit-sphere directions of the grid; the poles are single vertices.
  auto dir = [&](int ring, int seg) {
    // theta runs down from the +y pole; phi starts at +x and reaches the front, +z, after a
    // quarter turn.
    float theta = kPi * static_cast<float>(ring) / static_cast<float>(rings);
    float phi = 2 * kPi * static_cast<float>(seg) / static_cast<float>(segments);
    return Vec3{std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
  };
  auto place = [&](Vec3 d) { return vertex(center + rotation.rotate(engine::scale(d, radii))); };
  // The pole rows hold placeholder zeros so that r * segments + s stays a plain index; at()
  // returns the real pole vertices before it would read them.
  std::vector<std::uint32_t> grid;
  grid.reserve(static_cast<std::size_t>((rings + 1) * segments));
  for (int r = 0; r <= rings; ++r)
    for (int s = 0; s < segments; ++s) grid.push_back(r == 0 || r == rings ? 0u : place(dir(r, s)));
  const std::uint32_t top = place({0, 1, 0}), bottom = place({0, -1, 0});
  auto at = [&](int r, int s) {
    if (r == 0) return top;
    if (r == rings) return bottom;
    // The modulo closes the seam: the last segment's right neighbour is column 0.
    return grid[static_cast<std::size_t>(r * segments + (s % segments))];
  };
  // Only the sign of this vector against the triangle's normal counts, so it need not have unit
  // length. The lower limit on the radii keeps a flattened ellipsoid from dividing by zero.
  auto outward_of = [&](Vec3 unit_dir) {
    // Normal of an ellipsoid at the point of a unit-sphere direction: scaled by 1 / radii.
    Vec3 n{unit_dir.x / std::max(radii.x, 1e-6f), unit_dir.y / std::max(radii.y, 1e-6f), unit_dir.z / std::max(radii.z, 1e-6f)};
    return placement_.transform_vector(rotation.rotate(n));
  };
  for (int r = 0; r < rings; ++r) {
    for (int s = 0; s < segments; ++s) {
      Vec3 mid = (dir(r, s) + dir(r, s + 1) + dir(r + 1, s) + dir(r + 1, s + 1)).normalized();
      // A cell at a pole is a triangle. Averaging four corners would count the pole twice and pull
      // the direction towards it.
      if (r == 0) mid = (dir(0, 0) + dir(1, s) + dir(1, s + 1)).normalized();
      if (r == rings - 1) mid = (dir(rings, 0) + dir(r, s) + dir(r, s + 1)).normalized();
      Color c = paint(mid);
      Vec3 out = outward_of(mid);
      // At the top row this triangle would have two corners on the pole, and at the bottom row the
      // next one would, so each is left out there.
      if (r != 0) oriented(at(r, s), at(r, s + 1), at(r + 1, s + 1), out, c);
      if (r != rings - 1) oriented(at(r, s), at(r + 1, s + 1), at(r + 1, s), out, c);
    }
  }
}

void MeshBuilder::cylinder(Vec3 base, float radius_bottom, float radius_top, float height, int sides, Color color,
                           bool cap_bottom, bool cap_top, Quat rotation) {
  cylinder(base, radius_bottom, radius_top, height, sides, [color](Vec3) { return color; }, cap_bottom, cap_top,
           rotation);
}

void MeshBuilder::cylinder(Vec3 base, float radius_bottom, float radius_top, float height, int sides,
                           const FacePaint& paint, bool cap_bottom, bool cap_top, Quat rotation) {
  sides = std::max(sides, 3);
  auto ring_dir = [&](int s) {
    float phi = 2 * kPi * static_cast<float>(s) / static_cast<float>(sides);
    return Vec3{std::cos(phi), 0, std::sin(phi)};
  };
  auto place = [&](Vec3 local) { return vertex(base + rotation.rotate(local)); };
  std::vector<std::uint32_t> lower, upper;
  lower.reserve(static_cast<std::size_t>(sides));
  upper.reserve(static_cast<std::size_t>(sides));
  for (int s = 0; s < sides; ++s) {
    lower.push_back(place(ring_dir(s) * radius_bottom));
    upper.push_back(place(ring_dir(s) * radius_top + Vec3{0, height, 0}));
  }
  auto world_dir = [&](Vec3 d) { return placement_.transform_vector(rotation.rotate(d)); };
  // Slant of the side: the outward normal tilts up as the top narrows.
  const float slope = height != 0 ? (radius_bottom - radius_top) / height : 0;
  for (int s = 0; s < sides; ++s) {
    int n = (s + 1) % sides;
    Vec3 mid = (ring_dir(s) + ring_dir(n)).normalized();
    Vec3 out = world_dir(Vec3{mid.x, slope, mid.z});
    // Sides are painted by their horizontal direction with y 0, while caps ask with y -1 or 1, so
    // a callback can tell them apart.
    Color c = paint(Vec3{mid.x, 0, mid.z});
    oriented(lower[s], lower[n], upper[n], out, c);
    // With radius_top 0 the upper corners coincide; this triangle has no area and oriented() drops
    // it, leaving a clean cone.
    oriented(lower[s], upper[n], upper[s], out, c);
  }
  // A cap is a fan round an extra centre vertex. It reuses the side's rim vertices.
  if (cap_bottom && radius_bottom > 0) {
    std::uint32_t centre = place({0, 0, 0});
    Color c = paint({0, -1, 0});
    for (int s = 0; s < sides; ++s) oriented(centre, lower[s], lower[(s + 1) % sides], world_dir({0, -1, 0}), c);
  }
  if (cap_top && radius_top > 0) {
    std::uint32_t centre = place({0, height, 0});
    Color c = paint({0, 1, 0});
    for (int s = 0; s < sides; ++s) oriented(centre, upper[s], upper[(s + 1) % sides], world_dir({0, 1, 0}), c);
  }
}

void MeshBuilder::disc(Vec3 center, float radius, int sides, Color color, bool facing_up, Quat rotation) {
  sides = std::max(sides, 3);
  std::uint32_t mid = vertex(center);
  std::vector<std::uint32_t> rim;
  rim.reserve(static_cast<std::size_t>(sides));
  for (int s = 0; s < sides; ++s) {
    float phi = 2 * kPi * static_cast<float>(s) / static_cast<float>(sides);
    // The rotation turns the rim about the disc's own centre, which therefore stays put.
    rim.push_back(vertex(center + rotation.rotate(Vec3{std::cos(phi), 0, std::sin(phi)} * radius)));
  }
  Vec3 up = placement_.transform_vector(rotation.rotate({0, facing_up ? 1.0f : -1.0f, 0}));
  for (int s = 0; s < sides; ++s) oriented(mid, rim[s], rim[(s + 1) % sides], up, color);
}

// Split along the diagonal a to c, with six vertices because the halves share none.
void MeshBuilder::quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Color color) {
  triangle(a, b, c, color);
  triangle(a, c, d, color);
}

// Skips oriented(): the caller's corner order decides the front, and triangles without area are
// kept.
void MeshBuilder::triangle(Vec3 a, Vec3 b, Vec3 c, Color color) {
  std::uint32_t ia = vertex(a), ib = vertex(b), ic = vertex(c);
  push_triangle(ia, ib, ic, color);
}

// The name is copied back because the move took it into the finished mesh. Layer, layer bias and
// double-sidedness return to their defaults, but placement_ stays in force for the next mesh.
engine::world::MeshPtr MeshBuilder::build() {
  auto out = std::make_shared<engine::world::Mesh>(std::move(mesh_));
  std::string name = out->name;
  mesh_ = engine::world::Mesh{};
  mesh_.name = std::move(name);
  layer_ = 0;
  return out;
}

}  // namespace bongaro::assets
