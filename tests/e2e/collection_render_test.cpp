// The options dialog and the collection screens as drawn in the running game: every part inside
// its card and every text whole, the controls where presses find them, the highlight, the badges
// and the icons (a missing icon leaves its box empty).
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>

#include "engine/core/object.h"
#include "engine/sdl/frontend.h"
#include "engine/ui/graphic.h"
#include "engine/ui/layout.h"
#include "engine/ui/pointer.h"
#include "engine/ui/rect_transform.h"
#include "tests/src/ui/collection_fixture.h"

namespace bongaro::testing {
namespace {

using Pixel = std::array<std::uint8_t, 3>;

bool near(Pixel a, Pixel b) {
  return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) <= 12;
}

struct Box {
  float x0, y0, x1, y1;
  bool inside(const Box& outer) const {
    return x0 >= outer.x0 - 0.5f && y0 >= outer.y0 - 0.5f && x1 <= outer.x1 + 0.5f && y1 <= outer.y1 + 0.5f;
  }
};

Box box_of(engine::Object* o) {
  auto q = o->get<engine::ui::RectTransform>()->corners();
  return {q[0].x, q[0].y, q[2].x, q[2].y};
}

class CollectionRender : public CollectionGame {
 protected:
  Pixel at(engine::Vec2 canvas) {
    if (image_.width == 0) image_ = game.app().frontend().read_pixels();
    return image_.at(static_cast<int>(canvas.x), 1279 - static_cast<int>(canvas.y));
  }
  void redraw() { image_ = {}; }

  // Every shown part of `dialog` lies on its card, and every label's text fits its rectangle.
  void expect_on_card(const std::string& dialog) {
    engine::Object* d = part(dialog);
    const Box card = box_of(d->find("card"));
    const Box canvas{0, 0, 720, 1280};
    EXPECT_TRUE(card.inside(canvas)) << dialog;
    walk(d, [&](engine::Object* o) {
      if (o == d || o == d->find("card") || !o->get<engine::ui::RectTransform>()) return;
      EXPECT_TRUE(box_of(o).inside(card)) << dialog << ": " << o->name() << " leaves the card";
      if (auto* l = o->get<engine::ui::Label>()) {
        const engine::Vec2 need = engine::ui::measure_text(*l, 0);
        const Box b = box_of(o);
        EXPECT_LE(need.x, b.x1 - b.x0) << dialog << ": \"" << l->text << "\" is cut";
        EXPECT_LE(need.y, b.y1 - b.y0) << dialog << ": \"" << l->text << "\" is cut";
      }
    });
  }
  template <class F>
  static void walk(engine::Object* o, F&& f) {
    if (!o->active_in_hierarchy()) return;
    f(o);
    for (engine::Object* c : o->children()) walk(c, f);
  }

  engine::RgbImage image_;
};

TEST_F(CollectionRender, TheOptionsDialogShowsItsPartsWholeAndTheirControlsTakePresses) {
  ASSERT_TRUE(game.press("configButton"));
  game.run(0.1f);
  expect_on_card("configDialog");
  for (const char* name : {"instrumentButton", "skinButton", "vfxButton", "close"}) {
    engine::Object* b = part(std::string("configDialog/") + name);
    EXPECT_EQ(engine::ui::pointer_target_at(centre(b)), b) << name;
  }
  engine::Object* slider = part("configDialog/volume");
  EXPECT_EQ(engine::ui::pointer_target_at(centre(slider)), slider);
  EXPECT_EQ(engine::ui::pointer_target_at(centre(part("configDialog/volume/handleArea/handle"))), slider)
      << "the handle is part of the slider";

  // The skin's icon is drawn; the sound and effect icons do not exist yet, so their boxes stay
  // white.
  const Pixel white{255, 255, 255};
  EXPECT_FALSE(near(at(centre(part("configDialog/skinButton"))), white));
  EXPECT_TRUE(near(at(centre(part("configDialog/instrumentButton"))), white));
  EXPECT_TRUE(near(at(centre(part("configDialog/vfxButton"))), white));
}

TEST_F(CollectionRender, EachScreenShowsItsItemsWholeWithTheHighlightAndTheBadges) {
  struct Screen {
    const char* dialog;
    const char* opener;
    const char* item;
    int count;
  };
  const Screen screens[] = {{"skinDialog", "skinButton", "skinItem", 10},
                            {"soundDialog", "instrumentButton", "soundItem", 12},
                            {"vfxDialog", "vfxButton", "vfxItem", 3}};
  const Pixel gold{250, 196, 60}, card{255, 248, 232}, white{255, 255, 255}, badge{61, 41, 31};
  ASSERT_TRUE(game.press("configButton"));
  for (const Screen& s : screens) {
    SCOPED_TRACE(s.dialog);
    ASSERT_TRUE(game.press(s.opener));
    game.run(0.1f);
    redraw();
    expect_on_card(s.dialog);
    for (int i = 0; i < s.count; ++i) {
      SCOPED_TRACE(i);
      engine::Object* item = part(std::string(s.dialog) + "/grid/" + s.item + std::to_string(i));
      EXPECT_EQ(engine::ui::pointer_target_at(centre(item)), item);
      const Box b = box_of(item);
      // The ring round the box: gold on the selected item only.
      EXPECT_TRUE(near(at({b.x0 + 3, (b.y0 + b.y1) / 2}), i == 0 ? gold : card));
      // The icon: somewhere in the middle of the box the white gives way to its picture.
      int drawn = 0;
      for (float dx = -0.3f; dx <= 0.31f; dx += 0.15f)
        for (float dy = -0.3f; dy <= 0.31f; dy += 0.15f)
          drawn += near(at({(b.x0 + b.x1) / 2 + dx * (b.x1 - b.x0), (b.y0 + b.y1) / 2 + dy * (b.y1 - b.y0)}), white) ? 0 : 1;
      EXPECT_GT(drawn, 0) << "the icon is drawn";
      if (i > 0) {
        // The padlock: its body, and the dark inside of its shackle.
        const engine::Vec2 c = centre(item->find("Lock"));
        EXPECT_TRUE(near(at({c.x + 9, c.y - 6}), gold));
        EXPECT_TRUE(near(at({c.x, c.y + 9}), badge));
      }
    }
    ASSERT_TRUE(game.press(std::string("Canvas/dialogs/") + s.dialog + "/close"));
  }
}

}  // namespace
}  // namespace bongaro::testing
