#pragma once
// Hides a panel for the frame in which its layout settles: invisible at start, its first child's
// layout rebuilt at the end of that frame, then shown.
#include "engine/core/component.h"
#include "engine/core/routine.h"

namespace bongaro {

class CanvasUpdate : public engine::ComponentOf<CanvasUpdate> {
 public:
  void start() override;

 private:
  engine::Routine Rebuild();
};

}  // namespace bongaro
