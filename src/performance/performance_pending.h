#pragma once
// Calls of the pads and the chest-beat manager into features that are not built yet: the buff
// manager (its touch line and pad wiring) and the barrel gauge. Each turns into the feature's own
// call once that lands (see performance_pending.cpp).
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
// TitleManager::TaruGaugeAdd(add).
void TaruGaugeAdd(TitleManager& title, int add);

}  // namespace bongaro::pending
