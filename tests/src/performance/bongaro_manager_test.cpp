/*
 * Plays the pads through simulated pointer events and checks what a press sets off: a note on the
 * pad's own voice, and, when the lockout allows it, a beat that scores, fills the barrel gauge,
 * moves the gorillas and fires the selected effect. Further groups step the fixed update to follow
 * the counting score label, the return of the animation speed to normal and the change of the
 * lead's skin. Player state goes in and out through Key, while isNotUpdate holds back the label,
 * the speed reset and the skin change.
 */
#include "src/performance/bongaro_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/ui/graphic.h"
#include "engine/world/particle_system.h"
#include "src/assets/sound_clips.h"
#include "src/performance/bongaro_support.h"
#include "src/performance/note_table.h"
#include "src/performance/skin_manager.h"
#include "tests/engine/audio/signal_measure.h"
#include "tests/src/performance/performance_fixture.h"

namespace performance_test {
namespace {

using bongaro::Key;
using bongaro::Keyboard;

class Pads : public PerformanceTest {
 protected:
  void SetUp() override {
    PerformanceTest::SetUp();
    create_pads();
  }
  // Advances in 0.01 s frames until the clock reaches the given time. The 1e-6 margin keeps
  // rounding in the summed frame times from adding one frame too many, which would matter to the
  // lockout cases with their close timings.
  void run_to(double at) {
    while (engine::time().time_as_double() < at - 1e-6) frames(0.01f);
  }
};

TEST_F(Pads, FifteenPadsFromTheTemplateEachWithItsOwnVoice) {
  engine::Object* parents[] = {bongaro->keybordParent1, bongaro->keybordParent2, bongaro->keybordParent3};
  ASSERT_EQ(bongaro->audios.size(), 15u);
  for (int id = 0; id < 15; ++id) {
    SCOPED_TRACE(id);
    engine::Object* pad = engine::find("pad" + std::to_string(id));
    ASSERT_NE(pad, nullptr);
    // Five pads go under each parent by whole-number division: pad 4 gives 0, pad 5 gives 1 and
    // pad 14 gives 2.
    EXPECT_EQ(pad->parent(), parents[id / 5]);
    auto* key = pad->get<Keyboard>();
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->id, id);
    EXPECT_EQ(key->bongaroManager, bongaro);
    EXPECT_EQ(key->titleManager, g.title);
    EXPECT_EQ(key->audioSource, pad->get<engine::AudioSource>());
    EXPECT_EQ(bongaro->audios[static_cast<std::size_t>(id)], key->audioSource);
  }
  EXPECT_FALSE(bongaro->keybord->object()->active_self());

  engine::log::Capture log;
  // The list goes in holding the world object and must come back with just the fifteen pads in id
  // order, so KeyCopy replaces the contents and does not append.
  std::vector<engine::Object*> list = {g.world};
  bongaro->KeyCopy(list);
  ASSERT_EQ(list.size(), 15u);
  for (int id = 0; id < 15; ++id) EXPECT_EQ(list[static_cast<std::size_t>(id)]->name(), "pad" + std::to_string(id));
  EXPECT_TRUE(log.contains("KeyCopy 15"));
}

TEST_F(Pads, ThePressPlaysTheNoteInsideThePointerEvent) {
  Key::SaveSoundID(3);
  EXPECT_FALSE(voice(4).is_playing());
  down(4);
  // No frame has run since the press.
  EXPECT_TRUE(voice(4).is_playing());
  EXPECT_EQ(voice(4).clip(), bongaro::assets::instrument_clips()[3]);
  EXPECT_NEAR(voice(4).time(), bongaro::assets::instrument_start_times()[3], 1e-3);
  // Pad 4 lies five semitones below the recorded note, and 1.059463 is the ratio of one semitone,
  // so the pitch is about 0.749.
  EXPECT_FLOAT_EQ(voice(4).pitch(), std::pow(1.059463f, -5.0f));
  EXPECT_FLOAT_EQ(voice(4).volume(), player->GetVolume2());
  EXPECT_FLOAT_EQ(score(), 1);
  up(4);
}

// One pointer event of a lockout script. Times are seconds from the script's start, and the finger
// number lets two pads be held at the same moment.
struct Touch {
  double at;
  int pad;
  int finger;
  bool press;  // false: release
};
// A script of touches with the number of beats it should score; presses beyond that number are
// expected to sound without scoring.
struct LockoutCase {
  const char* name;
  std::vector<Touch> touches;
  int beats;
};

class Lockouts : public Pads, public ::testing::WithParamInterface<LockoutCase> {};

TEST_P(Lockouts, NotesAlwaysPlayBeatsOnlyWhenUnlocked) {
  const auto start = bongaro::assets::instrument_start_times()[0];
  for (const Touch& t : GetParam().touches) {
    // Scripts start at 1 s on the engine clock, so a touch at 0.3 is sent at 1.3. Entries must be
    // in time order because run_to cannot go back.
    run_to(1 + t.at);
    if (!t.press) {
      up(t.pad, t.finger);
      continue;
    }
    down(t.pad, t.finger);
    // The note starts (or starts over) on every press.
    EXPECT_TRUE(voice(t.pad).is_playing()) << "press at " << t.at;
    EXPECT_NEAR(voice(t.pad).time(), start, 1e-3) << "press at " << t.at;
  }
  EXPECT_FLOAT_EQ(score(), static_cast<float>(GetParam().beats));
}

// Two rules are covered. A press while another pad is held does not beat, even 0.3 s later, and
// releasing either finger opens the lock again. A release alone is not enough when presses come
// close together: 0.08 s after the last beat is refused, 0.15 s is accepted. In
// ReleasingTheSecondReopens the presses at 0 and 0.7 score and the one at 0.3 does not, which
// makes 2.
INSTANTIATE_TEST_SUITE_P(
    Pads, Lockouts,
    ::testing::Values(
        LockoutCase{"HeldPadAndASecondPad", {{0, 3, 0, true}, {0.3, 9, 1, true}}, 1},
        LockoutCase{"ReleasingTheSecondReopens", {{0, 3, 0, true}, {0.3, 9, 1, true}, {0.5, 9, 1, false}, {0.7, 9, 1, true}}, 2},
        LockoutCase{"ReleasingTheHeldOneReopens", {{0, 3, 0, true}, {0.3, 9, 1, true}, {0.5, 3, 0, false}, {0.7, 7, 2, true}}, 2},
        LockoutCase{"SamePadAgainWithoutRelease", {{0, 3, 0, true}, {0.4, 3, 1, true}}, 1},
        LockoutCase{"ReleaseBetweenButOnly80msApart", {{0, 3, 0, true}, {0.04, 3, 0, false}, {0.08, 5, 0, true}}, 1},
        LockoutCase{"ReleaseBetweenAnd150msApart", {{0, 3, 0, true}, {0.04, 3, 0, false}, {0.15, 5, 0, true}}, 2}),
    [](const ::testing::TestParamInfo<LockoutCase>& c) { return std::string(c.param.name); });

TEST_F(Pads, APadReleasedWhileThePadsAreHiddenDoesNotLockTheNextBeat) {
  // Held across a moment when the pads go away (a rollover's dialogs, the barrel event): the
  // release never reaches the hidden pad.
  run_to(1);
  // The centre is read while the pads are still shown, so that the release can be sent to the same
  // screen point once they are hidden.
  const engine::Vec2 at = pad_center(3);
  down(3);
  g.title->keyboard->set_active(false);
  engine::ui::pointer_dispatcher().pointer_up(at, 0);
  run_to(1.5);
  g.title->keyboard->set_active(true);
  down(5);
  up(5);
  EXPECT_FLOAT_EQ(score(), 2) << "the first press after the pads came back only sounded";
}

TEST_F(Pads, EveryGorillaOfTheTroopBeatsAndScores) {
  Key::SaveAddProps(1);
  Key::SavePropID(1);
  add_troop(3);
  // Starting the gauge at 10 shows that beats are added to the saved value: the lead and three
  // troop members make 10 + 4 = 14, with a score of 4.
  Key::SaveTaruGauge(10);
  down(0);

  EXPECT_FLOAT_EQ(score(), 4);
  EXPECT_EQ(Key::dailyScore(), 4);
  EXPECT_EQ(Key::taru_gauge(), 14);
  // One burst of G + 1 particles per scoring beat.
  auto& effect = *bongaro->vfxs[0];
  ASSERT_EQ(effect.settings().bursts.size(), 1u);
  EXPECT_EQ(effect.settings().bursts[0].time, 0);
  EXPECT_EQ(effect.settings().bursts[0].min_count, 4);
  EXPECT_EQ(effect.settings().bursts[0].max_count, 4);
  // Four gorillas beat and each beat bursts 3 + 1 = 4 particles, hence 16.
  EXPECT_EQ(effect.particle_count(), 16u);
  EXPECT_EQ(bongaro->vfxs[1]->particle_count(), 0u);

  // The lead is not in the gorillas list, so it is put in first and the troop's animators follow.
  std::vector<engine::world::Animator*> beaten = {&lead()};
  for (engine::Object* member : bongaro::TitleManager::gorillas()) beaten.push_back(bongaro::gorilla_animator(member));
  for (engine::world::Animator* a : beaten) {
    SCOPED_TRACE(a->object()->name());
    EXPECT_EQ(a->current_state_info(0).name, "ChestHit");
    EXPECT_EQ(a->current_clip_name(0), "Zodezer_ChestHit");
    EXPECT_FLOAT_EQ(a->speed(), 2);
    // Started at 0.32 and moved on at once by 0.32 s at double speed.
    const auto info = a->current_state_info(0);
    // 0.32 s at double speed covers 0.64 s of the clip; dividing by the clip length turns that
    // into the normalized time added to the 0.32 start.
    EXPECT_NEAR(info.normalized_time, 0.32f + 0.64f / info.length, 1e-4);
    const float offset = a->get_float("Offset");
    EXPECT_GE(offset, 0);
    EXPECT_LE(offset, 1);
  }
}

TEST_F(Pads, TheBarrelGaugeStopsAtItsMaximum) {
  // One below the maximum, then three beats from the lead and two members: unclamped, the gauge
  // would end two above the maximum. The score still counts all three.
  Key::SaveTaruGauge(g.title->taruGaugeMax() - 1);
  add_troop(2);
  down(0);
  EXPECT_EQ(Key::taru_gauge(), g.title->taruGaugeMax());
  EXPECT_FLOAT_EQ(score(), 3);
}

struct EffectCase {
  int propid;
  std::vector<int> owned;
  int effect;  // -1: none
};

TEST_F(Pads, OnlyTheSelectedOwnedEffectFires) {
  // An effect fires when its id is both selected and owned, and id 1 maps to index 0 of vfxs.
  // Selection 0 means none, and 3 is an id without an effect even for a player who owns the
  // others.
  const EffectCase cases[] = {
      {0, {1, 2}, -1}, {1, {1}, 0}, {1, {2}, -1}, {2, {}, -1}, {2, {1}, -1}, {2, {1, 2}, 1}, {3, {1, 2}, -1},
  };
  for (const EffectCase& c : cases) {
    SCOPED_TRACE("propid " + std::to_string(c.propid) + ", owned " + std::to_string(c.owned.size()));
    // Particles left by the previous case would spoil the count, so both effects are stopped and
    // emptied first.
    for (auto* fx : bongaro->vfxs) fx->stop(true);
    // The stored list is deleted before Key::Init so that ownership does not carry over from one
    // case to the next.
    store_.delete_key("props");
    Key::Init();
    for (int p : c.owned) Key::SaveAddProps(p);
    Key::SavePropID(c.propid);
    bongaro->PropCreate();
    // No troop has been added here, so a burst is 0 + 1 = 1 particle.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(bongaro->vfxs[static_cast<std::size_t>(i)]->particle_count(), i == c.effect ? 1u : 0u);
  }
}

TEST_F(Pads, PadsZeroSevenAndFourteenPlayAnOctaveApart) {
  Key::SaveSoundID(3);  // piano, recorded at C4
  const double recorded = bongaro::assets::instrument_recorded_hz(3);
  double measured[3] = {};
  const int pads[3] = {0, 7, 14};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(pads[i]);
    down(pads[i]);
    up(pads[i]);
    // The buffer holds a quarter of a second of interleaved stereo, so it needs two floats per
    // frame.
    std::vector<float> out(static_cast<std::size_t>(kRate / 4) * 2);
    mixer_.render(out.data(), kRate / 4);
    auto left = audio_test::left_channel(out);
    // Measuring starts 0.08 s in, past the beginning of the note, and uses 4096 samples of one
    // channel. The search range of a fifth to five times the recorded pitch leaves room for the
    // octave on either side.
    auto window = audio_test::slice(left, static_cast<std::size_t>(0.08 * kRate), 4096);
    measured[i] = audio_test::fundamental_hz(window, kRate, recorded / 5, recorded * 5);
    // The voice would ring on into the next render and mix with the next pad's note.
    voice(pads[i]).stop();
  }
  EXPECT_FLOAT_EQ(voice(0).pitch(), std::pow(1.059463f, -12.0f));
  EXPECT_FLOAT_EQ(voice(7).pitch(), 1.0f);
  EXPECT_FLOAT_EQ(voice(14).pitch(), std::pow(1.059463f, 12.0f));
  EXPECT_NEAR(measured[1], recorded, recorded * 0.005);
  EXPECT_NEAR(measured[0], recorded / 2, recorded * 0.005);
  EXPECT_NEAR(measured[2], recorded * 2, recorded * 0.01);
}

TEST_F(Pads, TheScaleIsMajorOverTwoOctaves) {
  // Whole and half steps of a major scale: W W H W W W H, twice.
  const int steps[14] = {2, 2, 1, 2, 2, 2, 1, 2, 2, 1, 2, 2, 2, 1};
  for (int id = 0; id < 14; ++id) {
    // Neighbouring pads are compared as a frequency ratio: a whole step is 2^(2/12), about 1.1225,
    // and a half step 2^(1/12), about 1.0595.
    const double ratio = static_cast<double>(bongaro::pad_pitch(id + 1)) / bongaro::pad_pitch(id);
    EXPECT_NEAR(ratio, std::pow(2.0, steps[id] / 12.0), 1e-5) << id;
  }
  EXPECT_EQ(bongaro::kPadSemitones[7], 0);
}

TEST_F(Pads, AnUnknownInstrumentSoundPlaysNothing) {
  // The size of the table is the first index past its end, the nearest invalid id above; -1 covers
  // the other side.
  Key::SaveSoundID(static_cast<int>(bongaro->instrumentSE.size()));
  down(2);
  EXPECT_FALSE(voice(2).is_playing());
  EXPECT_FLOAT_EQ(score(), 1) << "the beat still happens";
  Key::SaveSoundID(-1);
  bongaro->BongaroSoundPlaySample(-1);
  EXPECT_FALSE(bongaro->sampleAudio->is_playing());
}

class ScoreCounter : public PerformanceTest {
 protected:
  std::string shown() const { return bongaro->countText->text; }
  // Label texts, one per fixed step, until it shows the day score or `limit` steps have passed.
  std::vector<std::string> count_up(int limit = 1000) {
    std::vector<std::string> seen;
    const std::string target = std::to_string(Key::dailyScore());
    // The empty check forces at least one step, so a label that already shows the target still
    // yields one entry. The limit ends the loop if the label never arrives.
    while (static_cast<int>(seen.size()) < limit && (seen.empty() || seen.back() != target)) {
      frames(0.02f, 0.02f);
      seen.push_back(shown());
    }
    return seen;
  }
};

TEST_F(ScoreCounter, CountsInStepsOf100Then50Then10Then1) {
  // The label takes its starting value from the saved score in the first fixed step. Without this
  // step at 0 it would open at 1500 and there would be nothing to count.
  frames(0.02f, 0.02f);
  ASSERT_EQ(shown(), "0");
  Key::SaveDailyScore(1500);

  // The step size depends on the distance still to go. At 500 the gap is 1000 and the label moves
  // by 100; at 600 the gap is 900 and it moves by 50. At 1050 the gap is 450, giving steps of 10,
  // and from 1410, with 90 left, it moves by 1.
  std::vector<std::string> expected;
  for (int v = 100; v <= 600; v += 100) expected.push_back(std::to_string(v));
  for (int v = 650; v <= 1050; v += 50) expected.push_back(std::to_string(v));
  for (int v = 1060; v <= 1410; v += 10) expected.push_back(std::to_string(v));
  for (int v = 1411; v <= 1500; ++v) expected.push_back(std::to_string(v));
  EXPECT_EQ(count_up(), expected);
  frames(0.1f, 0.02f);
  EXPECT_EQ(shown(), "1500");
}

TEST_F(ScoreCounter, ShowsTheSavedScoreFromTheStartAndJumpsOnTextUpdate) {
  Key::SaveDailyScore(700);
  frames(0.02f, 0.02f);
  EXPECT_EQ(shown(), "700") << "the first step starts from the saved score";

  Key::SaveDailyScore(0);
  bongaro->TextUpdate();
  EXPECT_EQ(shown(), "0");
  frames(0.1f, 0.02f);
  EXPECT_EQ(shown(), "0");

  // A lower score counts down.
  Key::SaveDailyScore(40);
  // TextUpdate puts 40 on the label at once, so the later save of 37 leaves a gap of three to
  // count down.
  bongaro->TextUpdate();
  Key::SaveDailyScore(37);
  EXPECT_EQ(count_up(), (std::vector<std::string>{"39", "38", "37"}));
}

TEST_F(ScoreCounter, PausesWhileTheBarrelEventRuns) {
  frames(0.02f, 0.02f);
  bongaro->isNotUpdate = true;
  Key::SaveDailyScore(5);
  frames(0.2f, 0.02f);
  EXPECT_EQ(shown(), "0");
  bongaro->isNotUpdate = false;
  // Five steps of 1 are enough, so a limit of 10 leaves slack and still ends quickly if the
  // counter stays paused.
  EXPECT_EQ(count_up(10).back(), "5");
}

class BeatSpeed : public Pads {};

TEST_F(BeatSpeed, ABeatRunsAtDoubleSpeedUntil80PercentThrough) {
  add_troop(1);
  engine::world::Animator* beaten[] = {&lead(), bongaro::gorilla_animator(bongaro::TitleManager::gorillas()[0])};
  down(1);
  bool reset[2] = {false, false};
  // Stops once both gorillas are back at normal speed, or after 100 steps, which is 2 s.
  for (int step = 0; step < 100 && !(reset[0] && reset[1]); ++step) {
    // The fixed step sees the pose the frame before left.
    float before[2];
    bool beating[2];
    for (int i = 0; i < 2; ++i) {
      before[i] = beaten[i]->current_state_info(0).normalized_time;
      beating[i] = beaten[i]->current_clip_name(0) == "Zodezer_ChestHit";
      if (!reset[i]) {
        EXPECT_FLOAT_EQ(beaten[i]->speed(), 2);
      }
    }
    frames(0.02f, 0.02f);
    for (int i = 0; i < 2; ++i) {
      if (reset[i]) continue;
      reset[i] = beaten[i]->speed() == 1;
      // The equality checks both directions: the speed must not drop before 80 percent of the beat
      // clip, and must drop in the first fixed step that sees it there. The pose is taken before
      // frames because that is what the step reads.
      EXPECT_EQ(reset[i], beating[i] && before[i] >= 0.8f) << beaten[i]->object()->name() << " at " << before[i];
    }
  }
  EXPECT_TRUE(reset[0]);
  EXPECT_TRUE(reset[1]);
}

TEST_F(BeatSpeed, StaysFastWhileTheBarrelEventRuns) {
  bongaro->isNotUpdate = true;
  down(1);
  // Fifty fixed steps pass with the flag set, and none of them may restore the speed.
  frames(1.0f, 0.02f);
  EXPECT_FLOAT_EQ(lead().speed(), 2);
}

}  // namespace
}  // namespace performance_test

namespace performance_test {
namespace {

class LeadSkin : public Pads {
 protected:
  void SetUp() override {
    Pads::SetUp();
    // The skin models as the scene keeps them: switched-off templates, one per skin id.
    auto& skins = engine::Object::create("skins")->add<bongaro::SkinManager>();
    engine::Object* holder = engine::Object::create("skinObjs", g.world);
    // An inactive holder keeps the template models out of the scene while they stay available for
    // copying.
    holder->set_active(false);
    for (int id = 0; id < bongaro::assets::kSkinCount; ++id)
      skins.skinObjs.push_back(bongaro::assets::build_gorilla(id, holder));
    skins.modelParent = g.world;
  }
};

TEST_F(LeadSkin, ANewSkinIsOnTheLeadFromTheNextFixedStep) {
  frames(0.02f, 0.02f);  // the first step dresses the lead in the saved skin once
  engine::WeakRef<engine::Object> first(lead().object());
  // Five more fixed steps with the same skin id must keep the same model; rebuilding it every step
  // would restart its animation.
  frames(0.1f, 0.02f);
  EXPECT_EQ(first.get(), lead().object()) << "no change, no new model";

  // A position away from the origin shows that the new model takes over the old one's place.
  lead().object()->transform().set_position({0.5f, 0, 0.25f});
  Key::SaveSkinID(4);
  frames(0.02f, 0.02f);
  engine::Object* model = lead().object();
  EXPECT_NE(model, first.get());
  EXPECT_FALSE(first) << "the old model is gone";
  EXPECT_EQ(model->name(), "gorilla_" + std::string(bongaro::assets::gorilla_look(4).name));
  EXPECT_TRUE(model->active_in_hierarchy());
  EXPECT_NEAR(model->transform().position().x, 0.5f, 1e-5);
  EXPECT_NEAR(model->transform().position().z, 0.25f, 1e-5);
  EXPECT_EQ(bongaro->skin_old, 4);

  // The new model is the one that beats and performs.
  down(5);
  EXPECT_EQ(lead().current_state_info(0).name, "ChestHit");
  up(5);
  // The replacement model needs its own support component linked to the manager, or automatic
  // performances would have nothing to report their beats to.
  auto* support = model->get<bongaro::BongaroSupport>();
  ASSERT_NE(support, nullptr);
  EXPECT_EQ(support->bongaroManager, bongaro);
}

TEST_F(LeadSkin, TheSkinWaitsWhileTheBarrelEventRuns) {
  frames(0.02f, 0.02f);
  engine::Object* before = lead().object();
  bongaro->isNotUpdate = true;
  Key::SaveSkinID(2);
  frames(0.1f, 0.02f);
  EXPECT_EQ(lead().object(), before);
  // The skin saved during the event is not lost: the first fixed step after the flag clears
  // applies it.
  bongaro->isNotUpdate = false;
  frames(0.02f, 0.02f);
  EXPECT_NE(lead().object(), before);
}

}  // namespace
}  // namespace performance_test
