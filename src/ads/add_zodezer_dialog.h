#pragma once
// The add-gorilla offer: an extra gorilla for a rewarded ad or for a ticket. While open it shows the
// tickets held and covers the ticket option when there are none; the game scene manager handles its
// buttons and adds the gorilla.
#include "engine/core/component.h"

namespace engine {
class Object;
namespace ui {
class Label;
}
}  // namespace engine

namespace bongaro {

class TitleManager;

class AddZodezerDialog : public engine::ComponentOf<AddZodezerDialog> {
 public:
  // --- Scene data ---
  engine::ui::Label* textTicketNum = nullptr;  // "x" and the ticket count
  engine::Object* buttonMask = nullptr;        // covers the ticket option while shown
  TitleManager* titleManager = nullptr;        // gives the troop size
  engine::ui::Label* textTime = nullptr;       // not written here

  // Right from the frame it opens, not only from its first fixed step.
  void on_enable() override;
  void fixed_update() override;

  // After a gorilla came for an ad: stores addTime = now + 3 minutes per troop member.
  void SetTime();

 private:
  void ShowTickets();
};

}  // namespace bongaro
