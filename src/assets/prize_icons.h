#pragma once
// The barrel prizes' icons, drawn from shapes: one per instrument sound, per visual effect, the
// ticket and the points, and the ring shown where a buff orb was taken.
#include "engine/ui/sprites.h"

namespace bongaro::assets {

inline constexpr const char* kOrbRingSprite = "effect_ring";

engine::ui::SpriteImage sound_icon(int sound_id, int size);
engine::ui::SpriteImage prop_icon(int prop_id, int size);
engine::ui::SpriteImage ticket_icon(int size);
engine::ui::SpriteImage points_icon(int size);
engine::ui::SpriteImage ring_sprite(int size);

// Registers all of them under their sprite names (icons.h).
void build_prize_icons(int size);

}  // namespace bongaro::assets
