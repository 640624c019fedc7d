/*
 * Registers enabled mesh renderers and hands each one's mesh, world matrix and tint to a triangle
 * list.
 */
#include "engine/world/mesh_renderer.h"

#include "engine/core/object.h"
#include "engine/world/registry.h"

namespace engine::world {

MeshRenderer::~MeshRenderer() { Registry<MeshRenderer>::remove(this); }

void MeshRenderer::add_to(TriangleList& list) const {
  // The mesh is dereferenced and the transform read below, so both the mesh and the object must
  // exist.
  if (!visible || !mesh || !object()) return;
  list.add_mesh(*mesh, transform().local_to_world(), tint);
}

std::span<MeshRenderer* const> MeshRenderer::all() { return Registry<MeshRenderer>::all(); }

void MeshRenderer::on_enable() { Registry<MeshRenderer>::add(this); }
void MeshRenderer::on_disable() { Registry<MeshRenderer>::remove(this); }

}  // namespace engine::world
