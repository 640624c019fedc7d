#pragma once
// Keeps a bottom margin on its own panel in proportion to the panel's width: the room a full-width
// banner of 320 x 90 takes.
#include "engine/core/component.h"

namespace bongaro {

class BannerFix : public engine::ComponentOf<BannerFix> {
 public:
  static constexpr float kMarginPerWidth = 90.0f / 320.0f;

  void start() override { Fix(); }
  void on_enable() override { Fix(); }
  void fixed_update() override { Fix(); }

  void Fix();
};

}  // namespace bongaro
