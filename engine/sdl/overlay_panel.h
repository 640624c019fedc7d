#pragma once
// The desktop's own modal panels (the share sheet, the review prompt): a dimmed screen over
// everything the app draws and a card with a title, a picture, a line of text and a column of buttons.
// The panel is a top-level object kept across scene loads; a button closes it before its action runs.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace engine {
class Object;
}

namespace engine::sdl {

struct PanelButton {
  std::string name;     // the button's object, a direct child of the panel ("<panel>/<name>")
  std::string caption;
  Color color;
  std::function<void()> action;
};

struct PanelLayout {
  std::string name;
  std::string title;
  std::string text;            // below the picture; empty: none
  std::string picture;         // a sprite name; empty: none
  Vec2 picture_size{0, 0};     // canvas units
  std::vector<PanelButton> buttons;
};

// Draw order of the panels' canvas: above any canvas of the app.
inline constexpr int kOverlaySortOrder = 30000;

Object* open_overlay_panel(const PanelLayout& layout);

}  // namespace engine::sdl
