// Buff orbs: there are none to collect yet, so the buff manager's calls do nothing until it lands;
// without its prize dialog there is no mark to hide.
#include "src/performance/performance_pending.h"

namespace bongaro::pending {

void Touch(TitleManager& /*title*/, int /*id*/, engine::Vec2 /*screen_position*/) {}
void KeySetup(TitleManager& /*title*/, BongaroManager& /*bongaro*/) {}
void SleepGift(TitleManager& /*title*/, float /*seconds*/) {}
engine::Object* LookIcon(TitleManager& /*title*/) { return nullptr; }

}  // namespace bongaro::pending
