#include "engine/world/world_draw.h"

#include "engine/world/mesh_renderer.h"
#include "engine/world/particle_system.h"

namespace engine::world {

void WorldDrawList::build(const Camera* camera, const Light& light) {
  labels_.clear();
  if (!camera) {
    triangles_.begin(CameraView{}, light);
    return;
  }
  CameraView view = camera->view();
  triangles_.begin(view, light);
  for (const MeshRenderer* r : MeshRenderer::all()) r->add_to(triangles_);
  for (const ParticleSystem* p : ParticleSystem::all()) p->add_to(triangles_);
  triangles_.finish();
  sort_labels(view, WorldLabel::all(), labels_);
}

}  // namespace engine::world
