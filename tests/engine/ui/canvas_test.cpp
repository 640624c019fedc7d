#include "engine/ui/canvas.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/object.h"
#include "tests/engine/ui/ui_fixture.h"

namespace {

using engine::Object;
using engine::ui::Canvas;

std::vector<std::string> names(const std::vector<Canvas*>& canvases) {
  std::vector<std::string> out;
  for (const Canvas* c : canvases) out.push_back(c->object()->name());
  return out;
}

TEST_F(UiTest, RootCanvasesComeBySortOrderThenByWhenTheyWereSwitchedOn) {
  // The fixture's "canvas" (order 0) came first.
  auto root = [](const std::string& name, int order, Object* parent = nullptr) {
    Object* o = Object::create(name, parent);
    o->add<Canvas>().sort_order = order;
    return o;
  };
  Object* a = root("a", 1);
  root("b", 0);
  root("c", 1);
  root("d", -2);
  root("nested", -5, a);  // under another canvas: part of its tree, not a root
  root("off", -9)->set_active(false);
  const std::vector<std::string> want = {"d", "canvas", "b", "a", "c"};
  EXPECT_EQ(names(Canvas::active_roots()), want);

  // A list kept from before is emptied first.
  std::vector<Canvas*> kept = Canvas::active_roots();
  Canvas::active_roots(kept);
  EXPECT_EQ(names(kept), want);

  // Switched off and on again, a canvas goes behind the others of its order.
  a->set_active(false);
  a->set_active(true);
  Canvas::active_roots(kept);
  EXPECT_EQ(names(kept), (std::vector<std::string>{"d", "canvas", "b", "c", "a"}));
}

}  // namespace
