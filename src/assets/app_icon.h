#pragma once
// The application's icon for desktops' menus and launchers: the lead gorilla, drawn from its model.
#include "engine/ui/sprites.h"

namespace bongaro::assets {

// Draws the icon at `size` pixels square on a transparent background. False when it cannot be drawn
// (a size outside 1..2048).
bool draw_app_icon(int size, engine::ui::SpriteImage& out);

}  // namespace bongaro::assets
