#pragma once
// The offer to fill the barrel gauge at once by watching a rewarded ad. While open it shows the
// gauge, and covers its ad button during the 3-minute wait after a reward and while no ad is ready.
#include <string>

#include "engine/core/component.h"

namespace engine {
class Object;
namespace ui {
class Label;
}
}  // namespace engine

namespace bongaro {

class TitleManager;

class AdsBarrelDialog : public engine::ComponentOf<AdsBarrelDialog> {
 public:
  TitleManager* titleManager = nullptr;
  engine::Object* barrelGaugeTransform = nullptr;  // its vertical scale is the fill
  engine::ui::Label* barrelGaugeText = nullptr;
  engine::ui::Label* textTime = nullptr;
  engine::Object* buttonMask = nullptr;  // covers the ad button while on

  // Stores the instant from which the offer may be taken again: 3 minutes from now.
  void SetTime();

  void fixed_update() override;

 private:
  std::string unreadable_;  // a stored instant already reported as unreadable
};

// The countdown text of `seconds` left: minutes and seconds with at least two digits each, a minus
// sign on each once the instant has passed ("02:59", "-01:-05").
std::string countdown_text(long long seconds);

}  // namespace bongaro
