/*
 * Keeps enabled cameras in a shared registry and copies a camera's placement and lens fields into
 * a CameraView, whose maths does every projection.
 */
#include "engine/world/camera.h"

#include "engine/core/object.h"
#include "engine/world/registry.h"

namespace engine::world {

Camera::~Camera() { Registry<Camera>::remove(this); }

CameraView Camera::view() const {
  CameraView v;
  // With no object, the view keeps its default position and rotation; the lens fields are still
  // copied.
  if (object()) {
    v.position = transform().position();
    v.rotation = transform().rotation();
  }
  v.field_of_view = field_of_view;
  v.near_clip = near_clip;
  v.far_clip = far_clip;
  v.viewport = viewport;
  return v;
}

Camera* Camera::main() {
  for (Camera* c : Registry<Camera>::all())
    if (c->is_main) return c;
  return nullptr;
}

std::span<Camera* const> Camera::all() { return Registry<Camera>::all(); }

void Camera::on_enable() { Registry<Camera>::add(this); }
void Camera::on_disable() { Registry<Camera>::remove(this); }

}  // namespace engine::world
