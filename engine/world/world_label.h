#pragma once
// Text standing at a point of the 3D world (names over gorillas, floating scores). The renderer draws
// the labels farthest first so nearer ones cover farther ones.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/world/camera_view.h"

namespace engine::world {

class WorldLabel : public ComponentOf<WorldLabel> {
 public:
  std::string text;
  Color color = Color::white();
  float font_size = 32;  // screen units at the reference depth
  // Depth at which the text has font_size; nearer text is larger. 0 keeps a constant size.
  float reference_depth = 0;
  Vec3 offset{};  // from the object's position, world units
  bool visible = true;

  WorldLabel() = default;
  explicit WorldLabel(std::string t) : text(std::move(t)) {}
  WorldLabel(const WorldLabel& other) = default;
  ~WorldLabel() override;

  Vec3 world_position() const;
  static std::span<WorldLabel* const> all();

  void on_enable() override;
  void on_disable() override;
};

struct LabelDraw {
  const WorldLabel* label = nullptr;
  Vec3 screen{};      // x, y and view depth
  float distance = 0; // from the camera, world units
  float font_size = 0;
  std::uint32_t order = 0;  // position in the input, breaks distance ties
};

// The visible labels in front of the camera, farthest first (ties keep `labels` order).
void sort_labels(const CameraView& camera, std::span<WorldLabel* const> labels, std::vector<LabelDraw>& out);

}  // namespace engine::world
