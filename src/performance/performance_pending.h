#pragma once
// Calls of the pads and the game scene's start-up into the buff manager, which is not built yet:
// its touch line and its pad wiring. Each turns into the buff manager's own call once it lands.
#include "engine/core/math.h"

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

}  // namespace bongaro::pending
