#pragma once
// What the renderer draws of the 3D world in one frame, built from the enabled cameras' view of every
// enabled MeshRenderer, ParticleSystem and WorldLabel. The renderer fills the viewport with the
// camera's background colour, rasterises triangles() in order (already back to front, screen
// coordinates with y up from the viewport's lower-left corner), then draws labels() in order.
#include <span>
#include <vector>

#include "engine/world/camera.h"
#include "engine/world/triangle_list.h"
#include "engine/world/world_label.h"

namespace engine::world {

class WorldDrawList {
 public:
  // Nothing is drawn when the camera is null.
  void build(const Camera* camera, const Light& light = {});

  std::span<const ScreenTriangle> triangles() const { return triangles_.triangles(); }
  std::span<const LabelDraw> labels() const { return labels_; }
  const CameraView& camera() const { return triangles_.camera(); }

 private:
  TriangleList triangles_;
  std::vector<LabelDraw> labels_;
};

}  // namespace engine::world
