/*
 * Answers colour, extent and validity questions about a mesh from its vertex and index lists. The
 * bounding sphere builds on the box from bounds() and is the one result kept between calls.
 */
#include "engine/world/mesh.h"

#include <cmath>
#include <limits>

namespace engine::world {

Color Mesh::triangle_color(std::size_t t) const {
  if (t < triangle_colors.size()) return triangle_colors[t];
  if (!vertex_colors.empty() && t < triangles.size()) {
    Color sum{0, 0, 0, 0};
    // The corner indices are used unchecked here, so they must satisfy what validate() tests.
    for (std::uint32_t i : triangles[t]) {
      const Color& c = vertex_colors[i];
      sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b, sum.a + c.a};
    }
    return {sum.r / 3, sum.g / 3, sum.b / 3, sum.a / 3};
  }
  return Color::white();
}

Mesh::Bounds Mesh::bounds() const {
  // Without this the infinite start values below would come back as the box, and its centre would
  // not be a number.
  if (vertices.empty()) return {};
  constexpr float inf = std::numeric_limits<float>::infinity();
  Bounds b{{inf, inf, inf}, {-inf, -inf, -inf}};
  for (const Vec3& v : vertices) {
    b.min = {std::fmin(b.min.x, v.x), std::fmin(b.min.y, v.y), std::fmin(b.min.z, v.z)};
    b.max = {std::fmax(b.max.x, v.x), std::fmax(b.max.y, v.y), std::fmax(b.max.z, v.z)};
  }
  return b;
}

const Mesh::Sphere& Mesh::bounding_sphere() const {
  // The cache is matched by buffer address and length only, so moving a vertex in place would
  // leave the old sphere in use.
  if (sphere_vertices == vertices.data() && sphere_count == vertices.size()) return sphere_cache;
  const Bounds b = bounds();
  // Vertices (0,0,0) and (2,0,0) give centre (1,0,0) and radius 1.
  Sphere s{b.center(), 0};
  for (const Vec3& v : vertices) s.radius = std::fmax(s.radius, (v - s.center).length());
  sphere_cache = s;
  sphere_vertices = vertices.data();
  sphere_count = vertices.size();
  return sphere_cache;
}

std::string Mesh::validate() const {
  for (const Vec3& v : vertices)
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) return "vertex not finite";
  for (const auto& tri : triangles)
    for (std::uint32_t i : tri)
      if (i >= vertices.size()) return "triangle index out of range";
  if (!triangle_colors.empty() && triangle_colors.size() != triangles.size())
    return "triangle colour count differs from triangle count";
  if (!vertex_colors.empty() && vertex_colors.size() != vertices.size())
    return "vertex colour count differs from vertex count";
  if (!triangle_layers.empty() && triangle_layers.size() != triangles.size())
    return "triangle layer count differs from triangle count";
  return {};
}

}  // namespace engine::world
