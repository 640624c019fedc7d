#pragma once
// Three dots that shrink and grow back one after another, forever.
#include <array>

#include "engine/core/component.h"
#include "engine/tween/sequence.h"

namespace engine::ui {
class Image;
}

namespace bongaro {

class LoadPoint3 : public engine::ComponentOf<LoadPoint3> {
 public:
  std::array<engine::ui::Image*, 3> images{};

  void start() override;
  void remap(const engine::CloneMap& map) override;

 private:
  engine::Sequence sequence_;
};

}  // namespace bongaro
