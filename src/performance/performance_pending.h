#pragma once
// Calls of the pads, the game scene's start-up and the options dialog into the buff manager, which is
// not built yet: its touch line, its pad wiring and its prize dialog's mark. Each turns into the buff
// manager's own call once it lands.
#include "engine/core/math.h"

namespace engine {
class Object;
}

namespace bongaro {
class BongaroManager;
class TitleManager;
}  // namespace bongaro

namespace bongaro::pending {

// BuffManager::Touch(id, screen position) of the buff manager on the game scene manager's object.
void Touch(TitleManager& title, int id, engine::Vec2 screen_position);
// BuffManager::KeySetup(bongaro): the buff manager takes the pads.
void KeySetup(TitleManager& title, BongaroManager& bongaro);
// BuffManager::SleepGift(seconds): the buff manager hears of the time spent away.
void SleepGift(TitleManager& title, float seconds);
// BuffManager::lookIcon: the prize dialog's mark for prizes a collection screen shows (null: none).
engine::Object* LookIcon(TitleManager& title);

}  // namespace bongaro::pending
