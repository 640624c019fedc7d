/*
 * Steps an engine by chosen amounts of time and checks when destroyed objects and components
 * really go. A WeakRef turns false once its target is gone, and Recorder components write their
 * callbacks into a Journal. Journals are declared before the engine because its teardown still
 * writes to them.
 */
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/core/time.h"
#include "recorder.h"

namespace engine {
namespace {

using testing::Journal;
using testing::Recorder;

TEST(Destroy, WithADelayWaitsForThatMuchGameTime) {
  Journal j;
  Engine engine;
  Object* o = Object::create("o");
  o->add<Recorder>(&j, "o");
  Object* child = Object::create("child", o);
  WeakRef<Object> ref(o), child_ref(child);
  destroy(o, 0.1f);
  // The whole subtree counts as pending right away, although it stays alive until the delay is
  // over.
  EXPECT_TRUE(o->destroy_pending());
  EXPECT_TRUE(child->destroy_pending());
  engine.step(0.05f);
  ASSERT_TRUE(ref);
  engine.step(0.04f);
  // Only 0.09 s of the 0.1 s have passed.
  ASSERT_TRUE(ref);
  engine.step(0.01f);  // 0.1 s have passed
  EXPECT_FALSE(ref);
  EXPECT_FALSE(child_ref);
  EXPECT_EQ(j.back(), "o.destroy");
}

TEST(Destroy, ASecondCallKeepsTheEarlierMoment) {
  Engine engine;
  WeakRef<Object> later(Object::create("later")), sooner(Object::create("sooner"));
  destroy(later.get(), 1.0f);
  // The earlier moment wins in either order: 5 s cannot postpone the 1 s already set, while 0 s
  // below does bring 5 s forward.
  destroy(later.get(), 5.0f);
  destroy(sooner.get(), 5.0f);
  destroy(sooner.get(), 0.0f);
  engine.step(0.02f);
  EXPECT_FALSE(sooner);
  EXPECT_TRUE(later);
  engine.run_for(1.0f, 0.02f);
  EXPECT_FALSE(later);
}

TEST(Destroy, AComponentAloneLeavesItsObject) {
  Journal j;
  Engine engine;
  Object* o = Object::create("o");
  Recorder& a = o->add<Recorder>(&j, "a");
  o->add<Recorder>(&j, "b");
  WeakRef<Recorder> ref(&a);
  destroy(&a);
  // Removal waits for the end of a frame, so one step is needed before the checks.
  engine.step(0.02f);
  EXPECT_FALSE(ref);
  ASSERT_EQ(o->components().size(), 1u);
  EXPECT_EQ(o->get<Recorder>()->name(), "b");
  EXPECT_NE(std::find(j.begin(), j.end(), "a.disable"), j.end());
  EXPECT_NE(std::find(j.begin(), j.end(), "a.destroy"), j.end());
}

TEST(Destroy, OnDestroyCanDestroyAndCreateOthersSafely) {
  Journal j, sink;
  Engine engine;
  Object* a = Object::create("a");
  Object* b = Object::create("b");
  b->add<Recorder>(&j, "b");
  WeakRef<Object> b_ref(b);
  a->add<Recorder>(&j, "a").on_destroy_do = [b, &sink](Recorder&) {
    destroy(b);  // due now: goes in this same end of frame
    Object::create("phoenix")->add<Recorder>(&sink, "p");
  };
  destroy(a);
  engine.step(0.02f);
  EXPECT_FALSE(b_ref);
  EXPECT_NE(find("phoenix"), nullptr);
  // Created during the end of the frame, the new object gets awake and enable at once; start has
  // to wait for a later frame.
  EXPECT_EQ(sink, (Journal{"p.awake", "p.enable"}));
}

TEST(Destroy, ReparentingOutOfADyingTreeIsRefused) {
  Journal j;
  Engine engine;
  Object* p = Object::create("p");
  Object* c = Object::create("c", p);
  WeakRef<Object> c_ref(c);
  // If this were allowed, c would become a root and survive its parent.
  p->add<Recorder>(&j, "p").on_destroy_do = [c](Recorder&) { c->set_parent(nullptr); };
  destroy(p);
  engine.step(0.02f);
  EXPECT_FALSE(c_ref);
}

TEST(Destroy, EngineTeardownCallsDisableAndDestroy) {
  Journal j;
  {
    Engine engine;
    Object::create("o")->add<Recorder>(&j, "o");
  }
  // No frame was stepped, so there is no start between enable and disable.
  EXPECT_EQ(j, (Journal{"o.awake", "o.enable", "o.disable", "o.destroy"}));
}

}  // namespace
}  // namespace engine
