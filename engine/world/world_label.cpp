/*
 * Keeps enabled labels in a registry and turns them into a sorted draw list, dropping hidden,
 * empty and out-of-depth ones.
 */
#include "engine/world/world_label.h"

#include <algorithm>

#include "engine/core/object.h"
#include "engine/world/registry.h"

namespace engine::world {

// Covers a label destroyed while still registered, which would otherwise leave a dangling pointer.
WorldLabel::~WorldLabel() { Registry<WorldLabel>::remove(this); }

Vec3 WorldLabel::world_position() const { return object() ? transform().position() + offset : offset; }

std::span<WorldLabel* const> WorldLabel::all() { return Registry<WorldLabel>::all(); }

void WorldLabel::on_enable() { Registry<WorldLabel>::add(this); }
void WorldLabel::on_disable() { Registry<WorldLabel>::remove(this); }

void sort_labels(const CameraView& camera, std::span<WorldLabel* const> labels, std::vector<LabelDraw>& out) {
  out.clear();
  std::uint32_t order = 0;
  for (const WorldLabel* label : labels) {
    if (!label || !label->visible || label->text.empty()) continue;
    Vec3 p = label->world_position();
    Vec3 s = camera.world_to_screen(p);
    if (s.z < camera.near_clip || s.z > camera.far_clip) continue;
    // Size 32 at reference depth 10 becomes 16 at depth 20 and 64 at depth 5.
    float size = label->reference_depth > 0 ? label->font_size * label->reference_depth / s.z : label->font_size;
    out.push_back({label, s, distance(p, camera.position), size, order++});
  }
  std::sort(out.begin(), out.end(), [](const LabelDraw& a, const LabelDraw& b) {
    // Compares straight-line distance, not view depth. std::sort is not stable, so order settles
    // ties.
    if (a.distance != b.distance) return a.distance > b.distance;
    return a.order < b.order;
  });
}

}  // namespace engine::world
