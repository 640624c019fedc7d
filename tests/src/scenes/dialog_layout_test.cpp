// Every dialog of the game scene: no two of its controls overlap, so a touch meant for one never
// reaches the other and neither is drawn over the other.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "tests/support/game_harness.h"

namespace bongaro::testing {
namespace {

struct Control {
  std::string path;
  float x0, y0, x1, y1;  // canvas bounds
};

std::string path_of(const engine::Object* o, const engine::Object* root) {
  std::string p = o->name();
  for (const engine::Object* up = o->parent(); up && up != root; up = up->parent()) p = up->name() + "/" + p;
  return p;
}

// The controls a dialog shows when it opens: parts switched off inside it (templates, pages that
// are not up) are left out.
void collect(const engine::Object* o, const engine::Object* dialog, std::vector<Control>& out) {
  auto* rt = o->get<engine::ui::RectTransform>();
  if (rt && o->get<engine::ui::Selectable>()) {
    auto q = rt->corners();
    float x0 = q[0].x, x1 = q[0].x, y0 = q[0].y, y1 = q[0].y;
    for (const auto& c : q) {
      x0 = std::min(x0, c.x), x1 = std::max(x1, c.x);
      y0 = std::min(y0, c.y), y1 = std::max(y1, c.y);
    }
    out.push_back({path_of(o, dialog), x0, y0, x1, y1});
  }
  for (const engine::Object* child : o->children())
    if (child->active_self()) collect(child, dialog, out);
}

TEST(DialogLayout, NoTwoControlsOfADialogOverlap) {
  GameHarness game;
  ASSERT_TRUE(game.start());
  engine::Object* dialogs = engine::find("Canvas/dialogs");
  ASSERT_NE(dialogs, nullptr);
  ASSERT_NE(dialogs->find("zodezerCheck"), nullptr) << "the face quiz is one of them";
  for (const engine::Object* dialog : dialogs->children()) {
    std::vector<Control> controls;
    collect(dialog, dialog, controls);
    for (std::size_t i = 0; i < controls.size(); ++i)
      for (std::size_t j = i + 1; j < controls.size(); ++j) {
        const Control& a = controls[i];
        const Control& b = controls[j];
        const bool overlap = a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
        EXPECT_FALSE(overlap) << dialog->name() << ": " << a.path << " [" << a.x0 << ", " << a.y0 << " .. " << a.x1
                              << ", " << a.y1 << "] overlaps " << b.path << " [" << b.x0 << ", " << b.y0 << " .. "
                              << b.x1 << ", " << b.y1 << "]";
      }
  }
}

}  // namespace
}  // namespace bongaro::testing
