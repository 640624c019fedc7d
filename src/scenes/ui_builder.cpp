/*
 * Turns Place values into UI objects. Everything starts in node(), which creates the object and
 * its rectangle; panel(), label() and group() add one component to it, and button() and dialog()
 * build on panel(). Returned component pointers belong to the new object and are valid only while
 * it exists. Child names such as "text", "card" and "close" matter, because later code finds
 * children by them.
 */
#include "src/scenes/ui_builder.h"

#include <algorithm>

#include "engine/core/object.h"
#include "engine/ui/fade_group.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "src/ui/dialog_effect.h"

namespace bongaro::scenes {

using engine::Object;
namespace ui = engine::ui;

Object* node(Object* parent, const std::string& name, const Place& place) {
  Object* o = Object::create(name, parent);
  auto& r = o->add<ui::RectTransform>();
  // A stretch ignores `pos` and `size`. The upper offset is negated to move inwards, so an inset
  // of 12 makes the rectangle 24 smaller each way.
  if (place.stretch) {
    r.stretch();
    r.set_offset_min({place.inset, place.inset});
    r.set_offset_max({-place.inset, -place.inset});
  } else {
    // With both anchors on one point, size_delta is the size itself.
    r.anchor_min = r.anchor_max = place.anchor;
    r.anchored_position = place.pos;
    r.size_delta = place.size;
  }
  return o;
}

ui::Image* panel(Object* parent, const std::string& name, const Place& place, engine::Color color, float corner_radius) {
  Object* o = node(parent, name, place);
  auto& img = o->add<ui::Image>();
  img.color = color;
  if (corner_radius > 0) {
    img.shape = ui::ImageShape::rounded_rect;
    img.corner_radius = corner_radius;
  }
  return &img;
}

ui::Label* label(Object* parent, const std::string& name, const Place& place, const std::string& text, float font_size,
                 engine::Color color) {
  Object* o = node(parent, name, place);
  auto& l = o->add<ui::Label>();
  l.text = text;
  l.font_size = font_size;
  l.color = color;
  return &l;
}

ui::FadeGroup* group(Object* parent, const std::string& name, const Place& place) {
  Object* o = node(parent, name, place);
  return &o->add<ui::FadeGroup>();
}

ui::Button* button(Object* parent, const std::string& name, const Place& place, const std::string& caption,
                   engine::Color color, std::function<void()> on_click) {
  // The radius follows the shorter side: 440 x 96 gives 28.8. Place::fill carries no size, so a
  // stretched button gets square corners and the minimum font of 20.
  ui::Image* img = panel(parent, name, place, color, std::min(place.size.x, place.size.y) * 0.3f);
  Object* o = img->object();
  auto& b = o->add<ui::Button>();
  b.add_listener(std::move(on_click));
  // Without a caption there is no "text" child, and english_under returns null until the caller
  // adds one.
  if (!caption.empty()) {
    ui::Label* text = label(o, "text", Place::fill(), caption, std::max(20.0f, place.size.y * 0.4f));
    text->bold = true;
  }
  return &b;
}

// Call it once per caption, since a second call would shrink the text again and add another label.
// The "text" child needs both a RectTransform and a Label.
ui::Label* english_under(Object* o, const std::string& english) {
  auto* own = o->get<ui::RectTransform>();
  Object* jp = o->find("text");
  if (!own || !jp) return nullptr;
  auto* jp_rect = jp->get<ui::RectTransform>();
  auto* jp_label = jp->get<ui::Label>();
  // In the caption's own rectangle, which may be narrower than `o`.
  const engine::Vec2 size = jp_rect->rect().width > 0 ? engine::Vec2{jp_rect->rect().width, jp_rect->rect().height}
                                                       : engine::Vec2{own->size_delta.x, own->size_delta.y};
  // Size and position are read before the anchors change, because a stretched caption's rectangle
  // depends on them. With h = 96 the Japanese moves up 16.3 with a font of at most 34.6, and the
  // English sits 25.9 lower than the old centre at 20.2.
  const float h = size.y;
  const engine::Vec2 at = jp_rect->anchored_position;
  // Point anchors are kept and a stretch collapses to the centre. The English label is anchored at
  // the centre, so the two line up only when the caption is as well.
  jp_rect->anchor_min = jp_rect->anchor_max = jp_rect->anchor_min == jp_rect->anchor_max ? jp_rect->anchor_min
                                                                                          : engine::Vec2{0.5f, 0.5f};
  jp_rect->anchored_position = {at.x, at.y + h * 0.17f};
  jp_rect->size_delta = {size.x, h * 0.56f};
  jp_label->font_size = std::min(jp_label->font_size, h * 0.36f);
  ui::Label* en = label(o, "text_eng", Place::center({at.x, at.y - h * 0.27f}, {size.x, h * 0.4f}), english,
                        std::max(16.0f, h * 0.21f), jp_label->color);
  en->bold = jp_label->bold;
  return en;
}

Object* dialog(Object* parent, const std::string& name, engine::Vec2 card_size, bool with_close) {
  // The dimmer is the root, so switching it off hides the card and all contents together.
  ui::Image* dim = panel(parent, name, Place::fill(), palette::kDim);
  Object* d = dim->object();
  d->add<ui::FadeGroup>();
  d->add<DialogEffect>();
  // The card is a sibling of the contents, not their parent; callers add theirs to the dialog
  // afterwards, which puts them over it.
  panel(d, "card", Place::center({0, 0}, card_size), palette::kCard, 36);
  if (with_close) {
    engine::WeakRef<Object> self(d);
    // A direct child of the dialog, so scripts reach it as "<dialog>/close".
    button(d, "close", Place::center({0, -card_size.y / 2 + 70}, {240, 80}), "OK", palette::kAccent, [self] {
      if (Object* o = self.get()) o->set_active(false);
    });
  }
  d->set_active(false);
  return d;
}

}  // namespace bongaro::scenes
