/*
 * Builds a modal panel as a small tree of UI objects: a root with its own canvas, a full-screen
 * dimmer, a card holding the title, picture and text, and the buttons directly under the root. The
 * card's height is summed first from the parts present, then a cursor walks down from its top edge
 * placing each part, so both calculations must change together. Pressing a button destroys the
 * whole panel and then runs that button's action.
 */
#include "engine/sdl/overlay_panel.h"

#include <algorithm>

#include "engine/core/object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"

namespace engine::sdl {
namespace {

constexpr Color kCard = Color::rgb8(250, 250, 252);
constexpr Color kInk = Color::rgb8(40, 40, 48);
constexpr float kCardWidth = 600;
constexpr float kButtonHeight = 84;
constexpr float kGap = 22;

ui::RectTransform& place(Object* o, Vec2 pos, Vec2 size) {
  auto& r = o->add<ui::RectTransform>();
  r.anchored_position = pos;
  r.size_delta = size;
  return r;
}

ui::Label& text(Object* parent, const std::string& name, Vec2 pos, Vec2 size, const std::string& s, float font,
                Color color) {
  Object* o = Object::create(name, parent);
  place(o, pos, size);
  auto& l = o->add<ui::Label>();
  l.text = s;
  l.font_size = font;
  l.color = color;
  // Captions sit on top of buttons, so a label must not take the press meant for the button
  // beneath it.
  l.raycast_target = false;
  return l;
}

}  // namespace

Object* open_overlay_panel(const PanelLayout& layout) {
  Object* root = Object::create(layout.name);
  dont_destroy_on_load(root);
  root->add<ui::RectTransform>();
  root->add<ui::Canvas>().sort_order = kOverlaySortOrder;

  // The dimmer takes every press the buttons do not, so nothing of the app underneath reacts.
  Object* dim = Object::create("dim", root);
  auto& dim_rect = dim->add<ui::RectTransform>();
  // Anchors at opposite corners with a zero size delta stretch the dimmer over the whole root.
  dim_rect.anchor_min = {0, 0};
  dim_rect.anchor_max = {1, 1};
  dim_rect.size_delta = {0, 0};
  dim->add<ui::Image>().color = Color{0, 0, 0, 0.6f};

  const bool has_text = !layout.text.empty();
  const bool has_picture = !layout.picture.empty() && layout.picture_size.x > 0 && layout.picture_size.y > 0;
  const float buttons_h = static_cast<float>(layout.buttons.size()) * (kButtonHeight + 14);
  // With text, no picture and two buttons: 40 + 70 + 100 + 2 * 98 + 30 = 436.
  const float height = 40 + 70 + (has_picture ? layout.picture_size.y + kGap : 0) + (has_text ? 100 : 0) + buttons_h + 30;

  Object* card = Object::create("card", root);
  place(card, {0, 0}, {kCardWidth, height});
  auto& card_img = card->add<ui::Image>();
  card_img.color = kCard;
  card_img.shape = ui::ImageShape::rounded_rect;
  card_img.corner_radius = 28;
  card_img.raycast_target = false;

  // For a height of 436 this starts at 178; the title takes 70, the text 100 and the gap 10, so
  // the first button's top edge is at -2.
  float y = height / 2 - 40;  // top edge inside the card, in the card's centred coordinates
  ui::Label& title = text(card, "title", {0, y - 30}, {kCardWidth - 40, 60}, layout.title, 36, kInk);
  title.bold = true;
  y -= 70;
  if (has_picture) {
    Object* pic = Object::create("picture", card);
    // Half of the gap goes above the picture and half below it.
    place(pic, {0, y - kGap / 2 - layout.picture_size.y / 2}, layout.picture_size);
    auto& img = pic->add<ui::Image>();
    img.sprite = layout.picture;
    img.raycast_target = false;
    y -= layout.picture_size.y + kGap;
  }
  if (has_text) {
    // Room for two lines.
    text(card, "text", {0, y - 45}, {kCardWidth - 60, 90}, layout.text, 28, kInk).line_spacing = 1.1f;
    y -= 100;
  }
  y -= 10;

  WeakRef<Object> self(root);
  for (const PanelButton& b : layout.buttons) {
    // Buttons are the panel's own children so scripts reach them as "<panel>/<name>".
    Object* o = Object::create(b.name, root);
    place(o, {0, y - kButtonHeight / 2}, {kCardWidth - 80, kButtonHeight});
    auto& img = o->add<ui::Image>();
    img.color = b.color;
    img.shape = ui::ImageShape::rounded_rect;
    img.corner_radius = kButtonHeight * 0.3f;
    ui::Label& caption = text(o, "text", {0, 0}, {kCardWidth - 100, kButtonHeight}, b.caption, 28, Color::white());
    caption.bold = true;
    std::function<void()> action = b.action;
    // The listener holds its own copy of the action, as the layout is only borrowed for this call,
    // and a weak reference that does not keep the panel alive.
    o->add<ui::Button>().add_listener([self, action] {
      Object* panel = self.get();
      if (!panel || panel->destroy_pending()) return;  // a second press in the same frame
      destroy(panel);
      if (action) action();
    });
    y -= kButtonHeight + 14;
  }
  return root;
}

}  // namespace engine::sdl
