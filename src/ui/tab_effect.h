#pragma once
// Bouncing markers: each time the object opens, every marker springs up from nothing and then keeps
// swelling and shrinking.
#include <vector>

#include "engine/core/component.h"

namespace engine::ui {
class RectTransform;
}

namespace bongaro {

class TabEffect : public engine::ComponentOf<TabEffect> {
 public:
  std::vector<engine::ui::RectTransform*> rects;

  void on_enable() override;
  void remap(const engine::CloneMap& map) override;
};

}  // namespace bongaro
