/*
 * Checks the order in which components receive their callbacks as objects are created, switched,
 * moved and destroyed. Most scenarios are rows of a table: each row runs a small script against a
 * fresh engine, Recorder components append "name.callback" entries to a Journal, and the journal
 * must equal the expected list exactly. Scripts install callbacks on a Recorder to act in the
 * middle of a frame. The two tests after the table cover reparenting and exceptions.
 */
#include <gtest/gtest.h>

#include "case_name.h"

#include <functional>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "recorder.h"

namespace engine {
namespace {

using testing::Journal;
using testing::Recorder;

// CaseName turns each name into a test name by replacing everything but letters and digits with
// '_', so names have to stay distinct after that.
struct LifecycleCase {
  const char* name;
  // Builds objects and runs frames; everything recorded after `mark` is compared.
  std::function<void(Engine&, Journal&)> run;
  // The journal is compared as a whole. A script that does not want its set-up entries clears the
  // journal itself, and a "--" it pushes is an ordinary entry that must match too.
  std::vector<std::string> expected;
};

constexpr float kStep = 0.02f;  // one frame = exactly one fixed step

const LifecycleCase kCases[] = {
    {"create active",
     [](Engine& e, Journal& j) {
       // Awake and enable happen inside add, because the object is already active; start waits for
       // the step.
       Object::create("a")->add<Recorder>(&j, "a");
       e.step(kStep);
     },
     {"a.awake", "a.enable", "a.start", "a.fixed", "a.update", "a.late"}},
    {"create inactive, then activate",
     [](Engine& e, Journal& j) {
       Object* o = Object::create("a");
       o->set_active(false);
       // Nothing is recorded here: on an inactive object even awake is put off.
       o->add<Recorder>(&j, "a");
       e.step(kStep);
       j.push_back("--");
       o->set_active(true);
       e.step(kStep);
     },
     {"--", "a.awake", "a.enable", "a.start", "a.fixed", "a.update", "a.late"}},
    {"child of an inactive parent waits for the parent",
     [](Engine& e, Journal& j) {
       Object* p = Object::create("p");
       p->set_active(false);
       // The child's own flag is on, but the parent's state holds it back.
       Object::create("c", p)->add<Recorder>(&j, "c");
       e.step(kStep);
       j.push_back("--");
       p->set_active(true);
     },
     {"--", "c.awake", "c.enable"}},
    {"deactivate and reactivate the parent",
     [](Engine& e, Journal& j) {
       Object* p = Object::create("p");
       p->add<Recorder>(&j, "p");
       Object::create("c", p)->add<Recorder>(&j, "c");
       e.step(kStep);
       j.clear();
       p->set_active(false);
       e.step(kStep);
       j.push_back("--");
       // Only enable comes back. Awake and start run once in a component's life and are not
       // repeated.
       p->set_active(true);
       e.step(kStep);
     },
     {"p.disable", "c.disable", "--", "p.enable", "c.enable", "p.fixed", "c.fixed", "p.update", "c.update",
      "p.late", "c.late"}},
    {"an inactive child stays off when its parent comes back",
     [](Engine& e, Journal& j) {
       Object* p = Object::create("p");
       Object* c = Object::create("c", p);
       c->add<Recorder>(&j, "c");
       e.step(kStep);
       c->set_active(false);
       p->set_active(false);
       // This restores the parent only; c was switched off by its own flag and needs its own call
       // below.
       p->set_active(true);
       j.clear();
       e.step(kStep);
       c->set_active(true);
     },
     {"c.enable"}},
    {"destroy during update: the victim finishes the frame, then goes",
     [](Engine& e, Journal& j) {
       // Captured by reference, so the callback can be installed now and stays idle until b is set
       // after the first frame.
       Object* b = nullptr;
       Object::create("a")->add<Recorder>(&j, "a").on_update_do = [&b](Recorder&) {
         if (b) destroy(b);
       };
       Object* victim = Object::create("b");
       victim->add<Recorder>(&j, "b");
       e.step(kStep);
       j.clear();
       b = victim;  // a destroys it in this frame's update
       e.step(kStep);
       // The victim is gone after the last step, so the pointer must be cleared before a's next
       // update would pass it to destroy again.
       b = nullptr;
       e.step(kStep);
     },
     {"a.fixed", "b.fixed", "a.update", "b.update", "a.late", "b.late", "b.disable", "b.destroy", "a.fixed",
      "a.update", "a.late"}},
    {"add a component during update",
     [](Engine& e, Journal& j) {
       bool add_now = false;
       Object::create("a")->add<Recorder>(&j, "a").on_update_do = [&](Recorder& self) {
         // The new component wakes inside this call. The running update pass does not visit it, so
         // it starts just before its first late update and gets its first update in the next
         // frame.
         if (add_now) self.object()->add<Recorder>(&j, "n");
         add_now = false;
       };
       e.step(kStep);
       j.clear();
       add_now = true;
       e.step(kStep);
       e.step(kStep);
     },
     {"a.fixed", "a.update", "n.awake", "n.enable", "a.late", "n.start", "n.late", "a.fixed", "n.fixed", "a.update",
      "n.update", "a.late", "n.late"}},
    {"object created in awake",
     [](Engine& e, Journal& j) {
       Object* a = Object::create("a");
       // Switched off so that the callback is in place before awake fires; on an active object
       // awake would already have run inside add.
       a->set_active(false);
       a->add<Recorder>(&j, "a").on_awake_do = [&j](Recorder& self) {
         // The child wakes and is enabled within a's awake, which is why both its entries come
         // before a.enable.
         Object::create("k", self.object())->add<Recorder>(&j, "k");
       };
       a->set_active(true);
       e.step(kStep);
     },
     {"a.awake", "k.awake", "k.enable", "a.enable", "a.start", "a.fixed", "k.start", "k.fixed", "a.update", "k.update",
      "a.late", "k.late"}},
    {"disabled component: awake only, start waits for enabling",
     [](Engine& e, Journal& j) {
       // The false adds the component disabled. Awake depends only on the object being active,
       // while enable and start wait for set_enabled.
       Recorder& r = Object::create("a")->add<Recorder>(&j, "a", false);
       e.step(kStep);
       j.push_back("--");
       r.set_enabled(true);
       e.step(kStep);
       // Recorded at once, with no further step.
       r.set_enabled(false);
     },
     {"a.awake", "--", "a.enable", "a.start", "a.fixed", "a.update", "a.late", "a.disable"}},
    {"destroy an active object: disable then destroy, parent before child",
     [](Engine& e, Journal& j) {
       Object* p = Object::create("p");
       p->add<Recorder>(&j, "p");
       Object::create("c", p)->add<Recorder>(&j, "c");
       j.clear();
       // Called before the first frame, yet the objects still get that whole frame, start
       // included. At its end all disables come before the first destroy.
       destroy(p);
       e.step(kStep);
     },
     {"p.start", "p.fixed", "c.start", "c.fixed", "p.update", "c.update", "p.late", "c.late", "p.disable", "c.disable",
      "p.destroy", "c.destroy"}},
    {"destroy a never-activated object: no calls",
     [](Engine& e, Journal& j) {
       Object* o = Object::create("a");
       o->set_active(false);
       o->add<Recorder>(&j, "a");
       // A component that never woke gets neither disable nor destroy.
       destroy(o);
       e.step(kStep);
     },
     {}},
    {"hook that deactivates its own object mid-activation",
     [](Engine& e, Journal& j) {
       Object* o = Object::create("a");
       o->set_active(false);
       // Switching the object off inside a's enable ends the activation there: a gets its disable,
       // and b and c are not even woken.
       o->add<Recorder>(&j, "a").on_enable_do = [](Recorder& self) { self.object()->set_active(false); };
       o->add<Recorder>(&j, "b");
       Object::create("c", o)->add<Recorder>(&j, "c");
       o->set_active(true);
       e.step(kStep);
     },
     {"a.awake", "a.enable", "a.disable"}},
    {"application pause reaches active enabled components only",
     [](Engine& e, Journal& j) {
       Object::create("a")->add<Recorder>(&j, "a");
       Object* off = Object::create("b");
       off->add<Recorder>(&j, "b");
       // Leaves b enabled as a component but inactive as an object, so the pause must pass it by.
       off->set_active(false);
       j.clear();
       e.send_application_pause(true);
       e.send_application_pause(false);
     },
     {"a.pause", "a.resume"}},
};

class LifecycleOrder : public ::testing::TestWithParam<LifecycleCase> {};

TEST_P(LifecycleOrder, CallsHappenInTheExpectedOrder) {
  // Declared before the engine because teardown still records into it; those entries come after
  // the comparison and do not count.
  Journal journal;
  Engine engine;
  GetParam().run(engine, journal);
  EXPECT_EQ(journal, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, LifecycleOrder, ::testing::ValuesIn(kCases), testing::CaseName());

TEST(Lifecycle, ReparentingUnderAnInactiveObjectDisablesAndBack) {
  Journal j;
  Engine engine;
  Object* off = Object::create("off");
  off->set_active(false);
  Object* a = Object::create("a");
  a->add<Recorder>(&j, "a");
  // Moving an active object under an inactive one disables it straight away, without a step, and
  // its own flag stays on. That is why the move back brings only enable.
  a->set_parent(off);
  EXPECT_FALSE(a->active_in_hierarchy());
  a->set_parent(nullptr);
  EXPECT_TRUE(a->active_in_hierarchy());
  EXPECT_EQ(j, (Journal{"a.awake", "a.enable", "a.disable", "a.enable"}));
}

TEST(Lifecycle, HookExceptionsAreLoggedAndTheFrameGoesOn) {
  Journal j;
  Engine engine;
  log::Capture capture;
  // "bad" is created first, so its exception would cut off "good" if it were not caught for each
  // component.
  Object::create("bad")->add<Recorder>(&j, "bad").on_update_do = [](Recorder&) {
    throw std::runtime_error("boom");
  };
  Object::create("good")->add<Recorder>(&j, "good");
  engine.step(kStep);
  // The message names the callback, the object and the exception's text.
  EXPECT_TRUE(capture.contains("update of a component on \"bad\" threw: boom"));
  EXPECT_NE(std::find(j.begin(), j.end(), "good.late"), j.end());
}

}  // namespace
}  // namespace engine
