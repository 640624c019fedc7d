#pragma once
// The perspective camera of a scene: its object's world position and rotation (scale ignored) with a
// field of view, clip planes and the viewport it draws into.
#include <span>

#include "engine/core/component.h"
#include "engine/world/camera_view.h"

namespace engine::world {

class Camera : public ComponentOf<Camera> {
 public:
  float field_of_view = 60.0f;  // vertical, degrees
  float near_clip = 0.3f;
  float far_clip = 1000.0f;
  // The portrait canvas by default; a renderer drawing straight into a window sets the window's size.
  Viewport viewport{};
  // Candidate for main(); a second camera (an overlay, a preview) sets this false.
  bool is_main = true;
  Color background = Color::rgb8(32, 24, 48);

  Camera() = default;
  Camera(const Camera& other) = default;
  ~Camera() override;

  // The camera as it stands now.
  CameraView view() const;
  Mat4 view_projection() const { return view().view_projection(); }
  Vec3 world_to_screen(Vec3 world) const { return view().world_to_screen(world); }
  Vec3 screen_to_world(Vec3 screen_xy_depth) const { return view().screen_to_world(screen_xy_depth); }

  // The first enabled main camera, in the order cameras were enabled; null when there is none.
  static Camera* main();
  static std::span<Camera* const> all();

  void on_enable() override;
  void on_disable() override;
};

}  // namespace engine::world
