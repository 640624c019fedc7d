#pragma once
// A dialog body that grows with its content up to a limit: every fixed step its height becomes the
// content's height plus `offset`, but never more than the limit panel's height. Its width is kept.
#include "engine/core/component.h"

namespace engine::ui {
class RectTransform;
}

namespace bongaro {

class DialogSizeManager : public engine::ComponentOf<DialogSizeManager> {
 public:
  float offset = 0;
  engine::ui::RectTransform* targetRect = nullptr;  // the content
  engine::ui::RectTransform* mainRect = nullptr;    // the body that is resized
  engine::ui::RectTransform* limitRect = nullptr;   // its height is the largest allowed

  void fixed_update() override;
  void remap(const engine::CloneMap& map) override;
};

}  // namespace bongaro
