#pragma once
// Keeps the main interface panel inside the device's safe area and, once the ad controller wants
// the banner, lifts the panel's lower edge above it.
#include "engine/core/component.h"

namespace engine::ui {
class RectTransform;
}

namespace bongaro {

class SafeAreaAdjuster : public engine::ComponentOf<SafeAreaAdjuster> {
 public:
  // The panel whose height converts the banner's height from pixels into canvas units.
  engine::ui::RectTransform* rect = nullptr;
  // Set at start: this component's own panel.
  engine::ui::RectTransform* thisrect = nullptr;
  int time = 0;

  void start() override;
  void fixed_update() override;
  void remap(const engine::CloneMap& map) override;

  void SizeUpdate();
};

}  // namespace bongaro
