#pragma once
// A dialog pops in each time it opens: from a little larger than its size, with a short bounce.
#include "engine/core/component.h"

namespace bongaro {

class DialogEffect : public engine::ComponentOf<DialogEffect> {
 public:
  static constexpr float kStartScale = 1.3f;
  static constexpr float kSeconds = 0.15f;

  void on_enable() override;
};

}  // namespace bongaro
