// While the app is away the scene's clock stands still and only the platform's own sheets run.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/core/time.h"
#include "recorder.h"

namespace engine {
namespace {

using testing::Journal;
using testing::Recorder;

// A sheet of the platform drawn by the app: goes on while away for as long as it is up.
class Sheet : public ComponentOf<Sheet> {
 public:
  // Read anew through runs_while_away, so clearing it during an absence stops the updates from the
  // next step on.
  bool up = true;
  int updates = 0;
  float seconds = 0;
  void update() override {
    ++updates;
    seconds += time().delta_time();
  }
  bool runs_while_away() const override { return up; }
};

Routine count_seconds(int* ticks) {
  for (;;) {
    co_await wait_seconds(1);
    ++*ticks;
  }
}

Routine count_frames(int* frames) {
  for (;;) {
    co_await next_frame();
    ++*frames;
  }
}

TEST(Away, TheSceneStandsStillWhileTheClockGoesOnAndResumesWhereItWas) {
  // Declared first: the engine's teardown still calls the recorder.
  Journal j;
  // The routines and hooks write to these and have no end of their own, so like the journal the
  // counters must outlive the engine.
  int ticks = 0, frames = 0, tweens = 0, draws = 0, network = 0;
  Engine engine;
  const auto start = std::chrono::system_clock::time_point(std::chrono::hours(24 * 19358));
  // From here the clock moves with the simulated frames, so two hours away can be checked to a
  // millisecond.
  set_simulated_utc(start);
  Object* scene = Object::create("scene");
  Recorder& rec = scene->add<Recorder>(&j, "a");
  rec.start_routine(count_seconds(&ticks));
  rec.start_routine(count_frames(&frames));
  engine.add_hook(Phase::tween, [&] { ++tweens; });
  engine.add_hook(Phase::network, [&] { ++network; });
  engine.add_hook(Phase::draw, [&] { ++draws; });
  Sheet& sheet = Object::create("sheet")->add<Sheet>();

  // 50 frames: two waits of a second have ended and a third is half done, which is the state that
  // must survive the absence.
  engine.run_for(2.5f, 0.05f);
  ASSERT_EQ(ticks, 2);
  const double game_time = time().frame_time();
  const std::int64_t steps = time().fixed_step_count();
  const int frames_before = frames, tweens_before = tweens, sheet_before = sheet.updates;

  engine.send_application_pause(true);
  EXPECT_TRUE(engine.away());
  // Cleared after the pause notice, so that an entry made for the notice itself would not count
  // against the away frames.
  j.clear();
  // The first 2.5 s were counted too; from zero, both must match the number of away frames.
  network = draws = 0;
  engine.run_for(7200, 0.25f);  // 28,800 frames

  EXPECT_EQ(j, (Journal{})) << "no update, late update or fixed step of the scene";
  EXPECT_EQ(time().fixed_step_count(), steps);
  EXPECT_EQ(time().frame_time(), game_time) << "game time stands still";
  EXPECT_EQ(ticks, 2) << "no routine waiting for time";
  EXPECT_EQ(frames, frames_before) << "no routine waiting for a frame";
  EXPECT_EQ(tweens, tweens_before) << "no tween";
  EXPECT_EQ(network, 28800) << "transfers move on";
  EXPECT_EQ(draws, 28800);
  EXPECT_EQ(sheet.updates - sheet_before, 28800) << "the sheet that is up goes on";
  EXPECT_NEAR(std::chrono::duration<double>(utc_now() - start).count(), 2.5 + 7200, 1e-3) << "the clock goes on";

  sheet.up = false;
  const int sheet_away = sheet.updates;
  // Still away: this frame adds 0.25 s to the clock and nothing to game time, hence the 0.25 in
  // the last sum.
  engine.step(0.25f);
  EXPECT_EQ(sheet.updates, sheet_away) << "a sheet taken down stops too";

  engine.send_application_pause(false);
  EXPECT_FALSE(engine.away());
  // 20 frames. The third wait had 0.5 s left, so it ends within this second and a fourth does not:
  // 2.5 + 1.0 = 3.5 s of game time.
  engine.run_for(1.0f, 0.05f);
  EXPECT_EQ(ticks, 3) << "the routine goes on where it was: one more second, not 7,200";
  EXPECT_EQ(frames, frames_before + 20);
  EXPECT_NEAR(time().frame_time(), game_time + 1.0, 1e-4);
  EXPECT_GT(tweens, tweens_before);
  EXPECT_NE(std::find(j.begin(), j.end(), "a.fixed"), j.end());
  EXPECT_NEAR(std::chrono::duration<double>(utc_now() - start).count(), 2.5 + 7200 + 0.25 + 1.0, 1e-3);
}

// A notice heard in a frame's input decides what that frame is.
TEST(Away, ANoticeInAFramesInputDecidesThatFrame) {
  for (const bool leaving : {true, false}) {
    SCOPED_TRACE(leaving ? "leaving" : "coming back");
    Journal j;
    Engine engine;
    Object::create("scene")->add<Recorder>(&j, "a");
    engine.step(0.05f);
    if (!leaving) engine.send_application_pause(true);
    // The notice arrives from within the step, so the engine must settle whether the frame is an
    // away frame after the input phase, not when the step begins.
    engine.add_hook(Phase::input, [leaving] { send_application_pause(leaving); });
    j.clear();
    const double game_time = time().frame_time();
    engine.step(0.05f);
    EXPECT_EQ(std::count(j.begin(), j.end(), "a.update"), leaving ? 0 : 1);
    EXPECT_NEAR(time().frame_time(), game_time + (leaving ? 0.0 : 0.05), 1e-6);
  }
}

}  // namespace
}  // namespace engine
