#pragma once
// Draws a shared mesh at its object's world placement, tinted.
#include <span>

#include "engine/core/component.h"
#include "engine/world/mesh.h"
#include "engine/world/triangle_list.h"

namespace engine::world {

class MeshRenderer : public ComponentOf<MeshRenderer> {
 public:
  MeshPtr mesh;
  Color tint = Color::white();
  bool visible = true;

  MeshRenderer() = default;
  explicit MeshRenderer(MeshPtr m, Color t = Color::white()) : mesh(std::move(m)), tint(t) {}
  MeshRenderer(const MeshRenderer& other) = default;
  ~MeshRenderer() override;

  // Adds this renderer's triangles to a list being built (nothing when hidden or meshless).
  void add_to(TriangleList& list) const;

  // Enabled renderers on active objects, in the order they were enabled.
  static std::span<MeshRenderer* const> all();

  void on_enable() override;
  void on_disable() override;
};

}  // namespace engine::world
