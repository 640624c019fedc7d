#pragma once
// A triangle mesh with colours, drawn flat-shaded. Meshes are immutable once built and shared between
// renderers (a hundred gorillas of one skin hold one copy).
//
// Winding: a triangle's front face is the side from which its corners run clockwise (left-handed
// space), so cross(b - a, c - a) points out of the front.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace engine::world {

struct Mesh {
  struct Sphere {
    Vec3 center{};
    float radius = 0;
  };

  std::string name;
  std::vector<Vec3> vertices;
  std::vector<std::array<std::uint32_t, 3>> triangles;
  // Either one colour per triangle, or one per vertex (a triangle then takes the mean of its corners),
  // or neither (white). Per-triangle colours win when both are present.
  std::vector<Color> triangle_colors;
  std::vector<Color> vertex_colors;
  // Drawn from both sides (open shells such as broken barrel staves).
  bool double_sided = false;
  // Optional per-triangle layer. Triangles are drawn in depth order, so a decal lying on a surface
  // (an eye on a face, a band round a head) can lose to the surface's larger triangles; a triangle on
  // layer n sorts as if n * layer_bias world units nearer the camera.
  std::vector<std::uint8_t> triangle_layers;
  float layer_bias = 0.05f;

  // The cache behind bounding_sphere(): the sphere and the vertex list it was made for.
  mutable Sphere sphere_cache{};
  mutable const Vec3* sphere_vertices = nullptr;
  mutable std::size_t sphere_count = 0;

  std::size_t triangle_count() const { return triangles.size(); }
  Color triangle_color(std::size_t t) const;
  float triangle_bias(std::size_t t) const {
    return t < triangle_layers.size() ? static_cast<float>(triangle_layers[t]) * layer_bias : 0.0f;
  }

  struct Bounds {
    Vec3 min{}, max{};
    Vec3 center() const { return (min + max) * 0.5f; }
    Vec3 size() const { return max - min; }
  };
  Bounds bounds() const;

  // A sphere holding every vertex, worked out on first use and again if the vertex list is
  // replaced (meshes are not changed in place once drawn). Lets a draw list pass over a mesh that
  // lies wholly outside the view without transforming its vertices.
  const Sphere& bounding_sphere() const;

  // Index ranges, colour counts and finiteness hold; returns an empty text when valid, else why not.
  std::string validate() const;
};

using MeshPtr = std::shared_ptr<const Mesh>;

}  // namespace engine::world
