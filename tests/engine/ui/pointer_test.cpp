/*
 * Checks which element a pointer reaches and what it is told from press to release. Tests lay out
 * overlapping images, then either query the hit functions or send downs, moves and ups through the
 * shared dispatcher. Recorder elements write each delivery into the fixture's events list, while
 * buttons count their clicks through a listener. A press binds its pointer id to the element that
 * took it, so later drags and the release go there wherever the pointer is.
 */
#include "engine/ui/pointer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/fade_group.h"
#include "engine/ui/selectable.h"
#include "ui_fixture.h"

namespace {

using engine::Object;
using engine::ui::Button;
using engine::ui::FadeGroup;
using engine::ui::PointerEvent;

// A pad-like element that records what reaches it.
class Recorder : public engine::ComponentOf<Recorder>, public engine::ui::PointerHandler {
 public:
  // While null, deliveries are dropped; pad() points it at the fixture's list, which must outlive
  // the element's last event.
  std::vector<std::string>* log = nullptr;
  void on_pointer_down(const PointerEvent& e) override { add("down", e); }
  void on_pointer_up(const PointerEvent& e) override { add("up", e); }
  void on_pointer_click(const PointerEvent& e) override { add("click", e); }
  void on_pointer_drag(const PointerEvent& e) override { add("drag", e); }

 private:
  // Entries read name:what:pointer id, such as "pad0:down:1", so one list shows the order across
  // elements and fingers.
  void add(const char* what, const PointerEvent& e) {
    if (log) log->push_back(object()->name() + ":" + what + ":" + std::to_string(e.pointer_id));
  }
};

class PointerTest : public UiTest {
 protected:
  Object* pad(const std::string& name, Object* parent, engine::Vec2 c, engine::Vec2 s) {
    Object* o = image(name, parent, c, s);
    o->add<Recorder>().log = &events;
    return o;
  }
  // The listener keeps the clicks pointer, so the caller's counter must live as long as the button
  // can be clicked.
  Button& button(const std::string& name, Object* parent, engine::Vec2 c, engine::Vec2 s, int* clicks) {
    Object* o = image(name, parent, c, s);
    auto& b = o->add<Button>();
    b.add_listener([clicks] { ++*clicks; });
    return b;
  }
  // Down and up at one point with one id, which makes a full click if something there accepts it.
  void tap(engine::Vec2 p, int id = 0) {
    auto& d = engine::ui::pointer_dispatcher();
    d.pointer_down(p, id);
    d.pointer_up(p, id);
  }
  std::vector<std::string> events;
};

TEST_F(PointerTest, LaterSiblingsAndChildrenAreOnTop) {
  Object* back = pad("back", nullptr, {0, 0}, {200, 200});
  Object* front = pad("front", nullptr, {50, 0}, {200, 200});
  // The child spans x from -90 to -70, clear of front, which begins at -50. Only back and its
  // child compete there.
  Object* child = image("child", back, {-80, 0}, {20, 20});
  EXPECT_EQ(engine::ui::hit_test(at(0, 0)), front);
  EXPECT_EQ(engine::ui::hit_test(at(-95, 0)), back);  // only back reaches there
  EXPECT_EQ(engine::ui::hit_test(at(-80, 0)), child);
  // The child has no handler: the press bubbles up to back.
  EXPECT_EQ(engine::ui::pointer_target_at(at(-80, 0)), back);
  // The list runs from the topmost element down.
  EXPECT_EQ(engine::ui::hit_test_all(at(-80, 0)), (std::vector<Object*>{child, back}));
  EXPECT_EQ(engine::ui::hit_test(at(300, 0)), nullptr);

  back->set_as_last_sibling();
  EXPECT_EQ(engine::ui::hit_test(at(0, 0)), back);
  back->set_active(false);
  EXPECT_EQ(engine::ui::hit_test(at(0, 0)), front);
}

TEST_F(PointerTest, AGroupThatDoesNotBlockLetsPressesThroughToWhatIsBeneath) {
  Object* under = pad("under", nullptr, {0, 0}, {300, 300});
  Object* panel = box("panel", nullptr, {0, 0}, {300, 300});
  Object* over = pad("over", panel, {0, 0}, {100, 100});
  auto& group = panel->add<FadeGroup>();
  EXPECT_EQ(engine::ui::hit_test(at(0, 0)), over);

  // The flag on the panel takes its whole subtree out of hit testing, although over itself is
  // unchanged.
  group.blocks_raycasts = false;
  EXPECT_EQ(engine::ui::hit_test(at(0, 0)), under);
  tap(at(0, 0));
  EXPECT_EQ(events, (std::vector<std::string>{"under:down:0", "under:up:0", "under:click:0"}));

  // A group below that ignores its parents takes presses again.
  auto& inner = over->add<FadeGroup>();
  // The inner group no longer inherits the panel's refusal, and its own blocking flag is still on.
  inner.ignore_parent_groups = true;
  EXPECT_EQ(engine::ui::hit_test(at(0, 0)), over);
}

TEST_F(PointerTest, ARaycastImageWithoutHandlerSwallowsThePress) {
  int clicks = 0;
  button("button", nullptr, {0, 0}, {100, 100}, &clicks);
  Object* mask = image("mask", nullptr, {0, 0}, {100, 100});  // covers the button
  tap(at(0, 0));
  EXPECT_EQ(clicks, 0);
  // The search for a handler climbs from the hit image to its parents; it does not drop through to
  // the button behind.
  EXPECT_EQ(engine::ui::pointer_target_at(at(0, 0)), nullptr);

  mask->get<engine::ui::Image>()->raycast_target = false;  // decoration only: passes through
  tap(at(0, 0));
  EXPECT_EQ(clicks, 1);
  mask->set_active(false);
  tap(at(0, 0));
  EXPECT_EQ(clicks, 2);
}

TEST_F(PointerTest, NonInteractableGroupStopsClicksButStillBlocks) {
  int below_clicks = 0, clicks = 0;
  button("below", nullptr, {0, 0}, {200, 200}, &below_clicks);
  Object* buttons = box("buttons", nullptr, {0, 0}, {200, 200});
  Button& b = button("reload", buttons, {0, 0}, {100, 100}, &clicks);
  auto& group = buttons->add<FadeGroup>();
  group.interactable = false;
  tap(at(0, 0));
  EXPECT_EQ(clicks, 0);
  // The press still lands on the disabled button, so the one beneath must not hear it.
  EXPECT_EQ(below_clicks, 0);
  EXPECT_FALSE(b.is_interactable());
  // A click from code is refused just like one from the pointer.
  EXPECT_FALSE(b.click());
  group.interactable = true;
  // The group allows input again, so now the button's own flag alone has to stop the click.
  b.interactable = false;
  tap(at(0, 0));
  EXPECT_EQ(clicks, 0);
  b.interactable = true;
  tap(at(0, 0));
  EXPECT_EQ(clicks, 1);
}

TEST_F(PointerTest, AClickNeedsTheDownAndTheUpOnTheSameButton) {
  int a_clicks = 0, b_clicks = 0;
  button("a", nullptr, {-100, 0}, {100, 100}, &a_clicks);
  button("b", nullptr, {100, 0}, {100, 100}, &b_clicks);
  auto& d = engine::ui::pointer_dispatcher();
  d.pointer_down(at(-100, 0));
  d.pointer_up(at(100, 0));  // released over the other button
  EXPECT_EQ(a_clicks + b_clicks, 0);
  // A pointer pressed on empty space has no target, so its release over a button cannot click it.
  d.pointer_down(at(300, 0));  // nothing there
  d.pointer_up(at(100, 0));
  EXPECT_EQ(b_clicks, 0);
  d.pointer_up(at(100, 0));  // an up without a down
  EXPECT_EQ(b_clicks, 0);
  d.pointer_down(at(-100, 0));
  d.pointer_move(at(-120, 10));  // moving about on it is fine
  // The point (-120, 10) is still inside the button, which spans -150 to -50 across.
  d.pointer_up(at(-120, 10));
  EXPECT_EQ(a_clicks, 1);
}

TEST_F(PointerTest, TheReleaseGoesToThePressedElementAndFingersAreSeparate) {
  pad("pad0", nullptr, {-100, 0}, {100, 100});
  pad("pad1", nullptr, {100, 0}, {100, 100});
  auto& d = engine::ui::pointer_dispatcher();
  d.pointer_down(at(-100, 0), 1);
  d.pointer_down(at(100, 0), 2);
  EXPECT_EQ(d.pressed_count(), 2u);
  // Finger 1 is now over nothing, but its pad still receives the drag and the release.
  d.pointer_move(at(0, 300), 1);
  d.pointer_up(at(0, 300), 1);  // finger 1 slid off its pad: still told, no click
  d.pointer_up(at(100, 0), 2);
  EXPECT_EQ(events, (std::vector<std::string>{"pad0:down:1", "pad1:down:2", "pad0:drag:1", "pad0:up:1",
                                              "pad1:up:2", "pad1:click:2"}));
  EXPECT_EQ(d.pressed_count(), 0u);

  events.clear();
  d.pointer_down(at(-100, 0), 3);
  // The pad must hear an up even without a real release, or it would stay pressed.
  d.cancel_all();  // e.g. going to the background: released, no click
  EXPECT_EQ(events, (std::vector<std::string>{"pad0:down:3", "pad0:up:3"}));
}

TEST_F(PointerTest, HandlersMayDestroyOrHideThingsDuringDelivery) {
  int clicks = 0;
  Button& b = button("close", nullptr, {0, 0}, {100, 100}, &clicks);
  Object* dialog = b.object();
  // This hides the button's own object while its click is being delivered, so the dispatcher must
  // cope with a target that changes under it.
  b.add_listener([dialog] { dialog->set_active(false); });
  tap(at(0, 0));
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(dialog->active_self());

  Object* p = pad("pad", nullptr, {0, 0}, {100, 100});
  auto& d = engine::ui::pointer_dispatcher();
  d.pointer_down(at(0, 0));
  // Destruction waits for the end of the frame, hence the frame run before the release. The
  // dispatcher must by then have forgotten the pad: no up is recorded and no target remains.
  engine::destroy(p);
  frames(1);  // gone at the end of the frame
  d.pointer_up(at(0, 0));
  EXPECT_EQ(events, std::vector<std::string>{"pad:down:0"});
  EXPECT_EQ(d.pressed_target(0), nullptr);
}

TEST_F(PointerTest, CanvasesStackBySortOrderAndScreenPositionsAreReported) {
  Object* low = pad("low", nullptr, {0, 0}, {100, 100});
  Object* overlay = engine::Object::create("overlay");
  auto& top = overlay->add<engine::ui::Canvas>();
  overlay->add<engine::ui::RectTransform>();
  Object* ad = image("ad", overlay, {0, 0}, {100, 100});
  // Both canvases have order 0, and the one added later lies on top.
  EXPECT_EQ(engine::ui::hit_test(at(0, 0)), ad);
  top.sort_order = -1;
  EXPECT_EQ(engine::ui::hit_test(at(0, 0)), low);

  struct Where : engine::ComponentOf<Where>, engine::ui::PointerHandler {
    engine::Vec2 screen;
    void on_pointer_down(const PointerEvent& e) override { screen = e.screen_position; }
  };
  auto& where = low->add<Where>();
  engine::ui::screen().set_size({1080, 2400});
  // At this size the window's centre is the canvas's centre, (360, 640), so the press lands on
  // low. The event must still carry the screen pixels, not the canvas point.
  engine::ui::pointer_dispatcher().window_pointer_down({540, 1200});
  EXPECT_EQ(where.screen, (engine::Vec2{540, 1200}));
  engine::ui::pointer_dispatcher().cancel_all();
}

}  // namespace
