#pragma once
// Small helpers for building UI scene data: placed rectangles, panels, labels, buttons, dialogs.
// Positions are canvas units (720 x 1280, y up), relative to the parent's rectangle.
#include <functional>
#include <string>

#include "engine/core/math.h"

namespace engine {
class Object;
namespace ui {
class Button;
class FadeGroup;
class Image;
class Label;
class RectTransform;
}  // namespace ui
}  // namespace engine

namespace bongaro::scenes {

// Where a rectangle goes: anchored at `anchor` (fractions of the parent), offset by `pos`, with
// `size`. A stretch places it over the whole parent, inset by `inset`.
struct Place {
  engine::Vec2 anchor{0.5f, 0.5f};
  engine::Vec2 pos{};
  engine::Vec2 size{100, 100};
  bool stretch = false;
  float inset = 0;
  static Place at(engine::Vec2 anchor, engine::Vec2 pos, engine::Vec2 size) { return {anchor, pos, size, false, 0}; }
  static Place center(engine::Vec2 pos, engine::Vec2 size) { return {{0.5f, 0.5f}, pos, size, false, 0}; }
  static Place fill(float inset = 0) { return {{0.5f, 0.5f}, {}, {}, true, inset}; }
};

engine::Object* node(engine::Object* parent, const std::string& name, const Place& place);
engine::ui::Image* panel(engine::Object* parent, const std::string& name, const Place& place, engine::Color color,
                         float corner_radius = 0);
engine::ui::Label* label(engine::Object* parent, const std::string& name, const Place& place, const std::string& text,
                         float font_size, engine::Color color = engine::Color::white());
engine::ui::FadeGroup* group(engine::Object* parent, const std::string& name, const Place& place);
// A rounded button with an optional caption (a child label named "text").
engine::ui::Button* button(engine::Object* parent, const std::string& name, const Place& place,
                           const std::string& caption, engine::Color color, std::function<void()> on_click);
// Puts the English under a Japanese caption: the label `text` of `o` (a button's caption, say)
// moves into the upper part of `o` and a smaller "text_eng" takes the lower part. Returns it.
engine::ui::Label* english_under(engine::Object* o, const std::string& english);

// A modal dialog: a full-screen dimmer that swallows presses and pops in when opened, a card, and (when `with_close`) a
// "close" button at the card's foot that hides the dialog. Hidden when built. Returns the dialog
// object; the card is its child "card", the button its child "close".
engine::Object* dialog(engine::Object* parent, const std::string& name, engine::Vec2 card_size, bool with_close = true);

// Palette shared by the scenes.
namespace palette {
inline constexpr engine::Color kCard = engine::Color::rgb8(255, 248, 232);
inline constexpr engine::Color kInk = engine::Color::rgb8(60, 40, 30);
inline constexpr engine::Color kAccent = engine::Color::rgb8(230, 80, 40);
inline constexpr engine::Color kGold = engine::Color::rgb8(250, 196, 60);
inline constexpr engine::Color kDim = engine::Color{0, 0, 0, 0.55f};
inline constexpr engine::Color kButton = engine::Color::rgb8(70, 140, 220);
}  // namespace palette

}  // namespace bongaro::scenes
