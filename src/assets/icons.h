#pragma once
// The game's pictures for Images: one icon per gorilla skin drawn from its model, the barrel button's
// icon drawn from the barrel model, and the ranking button's podium. Each is kept under a sprite name
// (engine/ui/sprites.h) that Images refer to.
#include <array>
#include <string>

#include "src/assets/gorilla.h"

namespace bongaro::assets {

inline constexpr const char* kBarrelIcon = "icon_barrel";
inline constexpr const char* kRankingIcon = "icon_ranking";
// A white disc with a soft edge, tinted by the image showing it (cheaper to draw than a circle shape).
inline constexpr const char* kCircleIcon = "icon_circle";

// "icon_skin0" .. "icon_skin9"; ids outside 0-9 name skin 0's icon, as the models do.
std::string skin_icon_name(int skin_id);

// Barrel prizes: one icon per instrument sound and per visual effect, the ticket and the points.
inline constexpr int kSoundIconCount = 12;
inline constexpr int kPropIconCount = 3;
inline constexpr const char* kTicketIcon = "icon_ticket0";
inline constexpr const char* kPointsIcon = "icon_points";
// "icon_sound0" .. "icon_sound11" and "icon_prop0" .. "icon_prop2".
std::string sound_icon_name(int sound_id);
std::string prop_icon_name(int prop_id);

// Draws every icon at `size` pixels square and returns the skin icons' names in skin order. A later
// call at the same size only returns the names; one at another size draws them again under the same
// names. Needs no window: the models are drawn offscreen.
const std::array<std::string, kSkinCount>& build_icons(int size = 192);

}  // namespace bongaro::assets
