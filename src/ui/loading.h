#pragma once
// A loading indicator whose elements light up one after another, each fading out slowly, for as long
// as it is open.
#include <vector>

#include "engine/core/component.h"
#include "engine/core/routine.h"

namespace engine::ui {
class FadeGroup;
}

namespace bongaro {

class Loading : public engine::ComponentOf<Loading> {
 public:
  static constexpr float kStep = 0.1f;
  std::vector<engine::ui::FadeGroup*> canvasGroups;  // in lighting order

  void on_enable() override;
  void remap(const engine::CloneMap& map) override;

 private:
  engine::Routine Light();
};

}  // namespace bongaro
