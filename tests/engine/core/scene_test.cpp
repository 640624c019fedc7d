/*
 * Registers two small scenes and checks how loading swaps one for the other. The scene functions
 * create objects whose Recorder writes to the journal, so the journal shows the order of teardown
 * and building. Outside a frame load_now acts at once; load, and load_now called during a frame,
 * take effect when the frame ends. Objects marked with dont_destroy_on_load, and their routines,
 * survive the swap. WeakRefs tell whether an old object is gone without touching it.
 */
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/core/scene.h"
#include "recorder.h"

namespace engine {
namespace {

using testing::Journal;
using testing::Recorder;

class Scenes : public ::testing::Test {
 protected:
  void SetUp() override {
    scenes().register_scene("start", [this] { Object::create("startManager")->add<Recorder>(&j, "start"); });
    scenes().register_scene("game", [this] {
      Object* canvas = Object::create("canvas");
      Object::create("titleButton", canvas)->add<Recorder>(&j, "title");
    });
  }
  // Declared before engine so that it outlives it: Recorders still alive at shutdown hold a
  // pointer to this journal.
  Journal j;
  Engine engine;
};

TEST_F(Scenes, LoadReplacesTheSceneAtTheEndOfTheFrameAndKeepsKeptObjects) {
  ASSERT_TRUE(scenes().load_now("start"));
  EXPECT_EQ(scenes().active_scene_name(), "start");
  WeakRef<Object> start_manager(find("startManager"));
  Object* audio = Object::create("audioEffect");
  Object* voice = Object::create("voice", audio);
  audio->add<Recorder>(&j, "audio");
  // Only the child is named, yet audio, its top-level parent, is the one that must survive.
  dont_destroy_on_load(voice);  // applies to its top-level object
  int kept_ticks = 0;
  RoutineHandle music = start_routine(audio, [](int* ticks) -> Routine {
    while (true) {
      co_await next_frame();
      ++*ticks;
    }
  }(&kept_ticks));

  ASSERT_TRUE(scenes().load("game"));
  EXPECT_EQ(scenes().pending_scene_name(), "game");
  EXPECT_TRUE(start_manager);  // not before the frame ends
  // Drops the awake and enable marks of the setup, so the comparison below covers this one frame
  // only.
  j.clear();
  // 0.02 s makes exactly one fixed step, hence a single "fixed" mark per object. Each phase goes
  // through both objects before the next begins.
  engine.step(0.02f);

  EXPECT_FALSE(start_manager);
  EXPECT_EQ(scenes().active_scene_name(), "game");
  EXPECT_EQ(scenes().pending_scene_name(), "");
  EXPECT_NE(find("canvas/titleButton"), nullptr);
  EXPECT_EQ(find("audioEffect"), audio);
  EXPECT_TRUE(audio->kept_across_loads());
  EXPECT_TRUE(music.running());
  // Old scene torn down, then the new one built; the kept object saw neither.
  EXPECT_EQ(j, (Journal{"start.start", "start.fixed", "audio.start", "audio.fixed", "start.update", "audio.update",
                        "start.late", "audio.late", "start.disable", "start.destroy", "title.awake", "title.enable"}));
  // The new scene's objects appeared at the end of the last frame, so their first start and update
  // belong to this one.
  engine.step(0.02f);
  // One tick per frame: the swap neither stopped the kept object's routine nor cost it a frame.
  EXPECT_EQ(kept_ticks, 2);
}

TEST_F(Scenes, UnknownSceneIsRefusedAndTheCurrentOneStays) {
  scenes().load_now("start");
  // A refused name leaves nothing pending, so the frame that follows ends without a swap.
  log::Capture capture;
  EXPECT_FALSE(scenes().load("V2_Gmae"));
  EXPECT_FALSE(scenes().load_now("V2_Gmae"));
  engine.step(0.02f);
  EXPECT_EQ(scenes().active_scene_name(), "start");
  EXPECT_NE(find("startManager"), nullptr);
  EXPECT_TRUE(capture.contains("scene \"V2_Gmae\" is not registered"));
}

TEST_F(Scenes, LoadNowInsideAFrameWaitsForItsEnd) {
  scenes().load_now("start");
  // The call comes from an object of the scene being replaced. Destroying it there would pull it
  // away in the middle of its own update.
  find("startManager")->get<Recorder>()->on_update_do = [](Recorder&) { scenes().load_now("game"); };
  WeakRef<Object> start_manager(find("startManager"));
  engine.step(0.02f);
  EXPECT_FALSE(start_manager);
  EXPECT_EQ(scenes().active_scene_name(), "game");
}

TEST_F(Scenes, AKeptObjectMovedIntoTheSceneIsNoLongerKept) {
  scenes().load_now("start");
  Object* kept = Object::create("kept");
  dont_destroy_on_load(kept);
  // Becoming a child of a scene object clears the keep mark, and moving back to the top level does
  // not restore it, so the next load destroys the object.
  kept->set_parent(find("startManager"));
  kept->set_parent(nullptr);
  WeakRef<Object> ref(kept);
  scenes().load_now("game");
  EXPECT_FALSE(ref);
}

}  // namespace
}  // namespace engine
