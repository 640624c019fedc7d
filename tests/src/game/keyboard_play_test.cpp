/*
 * Plays the running game through its keyboard: every key event goes through send_key and is
 * followed by a frame, and the outcome is read from the score and tickets saved in Key,
 * TitleManager's flags and which objects are active. The base fixture starts the game as the
 * harness sets it up, and the two fixtures built on it change the options before the start, for
 * panels over the game and then for a consent form. Tests about playing first go through
 * start_playing_on_the_current_festival, while those about the title and the consent form send
 * keys before play has begun.
 */
#include "src/game/keyboard_play.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "engine/audio/audio_source.h"
#include "engine/core/object.h"
#include "engine/ui/graphic.h"
#include "engine/platform/preference_store.h"
#include "engine/platform/store_review.h"
#include "engine/ui/keys.h"
#include "engine/ui/pointer.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "src/performance/bongaro_manager.h"
#include "src/state/key.h"
#include "src/state/utc_time.h"
#include "tests/src/game/festival_test_support.h"

namespace bongaro::testing {
namespace {

namespace sc = engine::ui::scancode;

class KeyboardPlayTest : public ::testing::Test {
 protected:
  // A derived fixture that needs other options has to replace this SetUp, not call it, because the
  // options must be in place before start().
  void SetUp() override { ASSERT_TRUE(game.start()); }

  KeyboardPlay& play() { return game.component<KeyboardPlay>("TitleManager"); }
  // The pad's rectangle and its key hint are both reached from the object of its audio source. The
  // id must be a real pad: PadFor's -1 would become a huge index here.
  engine::Object* pad(int id) { return title().bongaro->audios[static_cast<std::size_t>(id)]->object(); }
  // A stroke of a key between frames, as the window delivers it.
  void down(char c) { key(sc::letter(c), true); }
  void up(char c) { key(sc::letter(c), false); }
  // The frame after the event lets the game react before the next event or check, so a press and
  // its release never share a frame.
  void key(int scancode, bool is_down) {
    engine::ui::send_key({scancode, is_down});
    game.frame();
  }
  void stroke(int scancode) {
    key(scancode, true);
    key(scancode, false);
  }
  // Call this before a stroke whose score is checked, so that a missing point cannot be put down
  // to the beat before it being too recent.
  void beat_lockout_passes() { game.run(0.2f); }

  // A key whose pad lies under a button of `dialog`, and that button; 0 when none does.
  std::pair<char, engine::Object*> key_under_a_button_of(const engine::Object* dialog) {
    // The keys are tried row by row, and the first whose pad centre is covered by a button of the
    // dialog wins.
    for (const auto& row : KeyboardPlay::kKeys)
      for (char c : row) {
        const int id = play().PadFor(sc::letter(c));
        // Corners 0 and 2 lie diagonally opposite, so their mean is the pad's centre: (100, 200)
        // and (180, 260) give (140, 230).
        auto q = pad(id)->get<engine::ui::RectTransform>()->corners();
        engine::Object* top = engine::ui::pointer_target_at({(q[0].x + q[2].x) / 2, (q[0].y + q[2].y) / 2});
        if (!top || !top->get<engine::ui::Button>()) continue;
        // The walk up the parents accepts a button at any depth inside the dialog and turns down a
        // button that belongs to something else.
        for (const engine::Object* up = top; up; up = up->parent())
          if (up == dialog) return {c, top};
      }
    return {0, nullptr};
  }

  GameHarness game;
};

// A game against its embedded backend, so the banner, ads and the desktop's panels are there.
class KeyboardOverPanelsTest : public KeyboardPlayTest {
 protected:
  // Sets the options itself and then starts the game, without going through the base SetUp, which
  // would have started it too early.
  void SetUp() override {
    setenv("BONGARO_STORE_URL", "https://store.example/bongaro", 1);
    game.options().no_backend = false;
    game.options().consent_required = consent_required;
    ASSERT_TRUE(game.start());
    unsetenv("BONGARO_STORE_URL");
  }
  // Read in SetUp, which gtest runs after the constructor, so a derived fixture can still change
  // it in its constructor.
  bool consent_required = false;
};

class KeyboardOverConsentTest : public KeyboardOverPanelsTest {
 protected:
  KeyboardOverConsentTest() { consent_required = true; }
};

// Unlike shown(), this also asks whether the parents are active. A missing object counts as off
// screen, so a panel may be hidden or destroyed when it closes; a false result says most when the
// same path was seen to be true before.
bool on_screen(const char* path) {
  engine::Object* o = engine::find(path);
  return o && o->active_in_hierarchy();
}

// Each row covers five pads from left to right, starting at 10, 5 and 0: G is the fifth key of the
// middle row, so it plays 5 + 4 = 9. Keys outside the three rows give -1.
TEST_F(KeyboardPlayTest, ThreeRowsOfKeysPlayThePadsAsTheyLieOnScreen) {
  // The top row of pads holds the high notes (10-14), the bottom row the low ones (0-4).
  const struct {
    char key;
    int pad;
  } cases[] = {{'q', 10}, {'w', 11}, {'t', 14}, {'a', 5}, {'g', 9}, {'z', 0}, {'c', 2}, {'b', 4}};
  for (const auto& c : cases) EXPECT_EQ(play().PadFor(sc::letter(c.key)), c.pad) << c.key;
  EXPECT_EQ(play().PadFor(sc::letter('p')), -1);
  EXPECT_EQ(play().PadFor(sc::space), -1);

  ASSERT_NO_FATAL_FAILURE(start_playing_on_the_current_festival(game));
  game.run(0.5f);
  // Scores are compared with a value read just before the stroke, so the check does not depend on
  // what was saved earlier.
  const float before = Key::dailyScoreF();
  down('z');
  EXPECT_TRUE(title().bongaro->audios[0]->is_playing()) << "Z plays the bottom left pad";
  EXPECT_FLOAT_EQ(Key::dailyScoreF(), before + 1);
  up('z');
}

TEST_F(KeyboardPlayTest, KeysPressAndReleaseAsAPointerWould) {
  ASSERT_NO_FATAL_FAILURE(start_playing_on_the_current_festival(game));
  game.run(0.5f);
  const float start = Key::dailyScoreF();
  down('q');
  // With the lockout over, only the held Q can be the reason why W scores nothing.
  beat_lockout_passes();
  down('w');  // Q still held: W's note plays, no beat
  EXPECT_FLOAT_EQ(Key::dailyScoreF(), start + 1);
  EXPECT_TRUE(title().bongaro->audios[11]->is_playing());
  up('q');  // a release opens beats again
  up('w');
  beat_lockout_passes();
  down('e');
  up('e');
  EXPECT_FLOAT_EQ(Key::dailyScoreF(), start + 2);

  // Under an open dialog the keys reach the pads no more than a finger would.
  ASSERT_TRUE(game.press("zodezerButton"));
  // Again the lockout is ruled out, which leaves the open dialog as the reason for the missing
  // point.
  beat_lockout_passes();
  down('r');
  up('r');
  EXPECT_FLOAT_EQ(Key::dailyScoreF(), start + 2);
}

TEST_F(KeyboardPlayTest, APadKeyNeverPressesWhatCoversItsPad) {
  // The offers and the options lie over the pads: a key under one of their buttons does nothing.
  ASSERT_NO_FATAL_FAILURE(start_playing_on_the_current_festival(game));
  // Tickets are held so that a key reaching an offer would have something to spend; with none, an
  // unchanged count would prove little.
  Key::SaveTicketNum(3);
  struct Case {
    const char* opener;
    const char* dialog;
  };
  for (const Case& c : {Case{"addZodezerButton", "Canvas/dialogs/addZodezerDialog"},
                        Case{"taruButton", "Canvas/dialogs/adsBarrel"},
                        Case{"configButton", "Canvas/dialogs/configDialog"}}) {
    SCOPED_TRACE(c.dialog);
    ASSERT_TRUE(game.press(c.opener));
    game.run(0.6f);
    engine::Object* dialog = engine::find(c.dialog);
    ASSERT_NE(dialog, nullptr);
    auto [key, button] = key_under_a_button_of(dialog);
    ASSERT_NE(button, nullptr) << "some key's pad lies under a button of the dialog";
    int clicks = 0;
    button->get<engine::ui::Button>()->add_listener([&clicks] { ++clicks; });
    // Beside the click count, the tickets and the size of the troop are compared, to catch a key
    // that acts on the game without clicking this button.
    const int tickets = Key::ticketNum();
    const std::size_t troop = TitleManager::gorillas().size();
    down(key);
    up(key);
    // Gives an effect that comes late time to show before the checks.
    game.run(0.3f);
    EXPECT_EQ(clicks, 0) << key << " pressed " << button->name();
    EXPECT_EQ(Key::ticketNum(), tickets);
    EXPECT_EQ(TitleManager::gorillas().size(), troop);
    EXPECT_TRUE(dialog->active_in_hierarchy()) << "nothing behind or over it reacted";
    EXPECT_FALSE(on_screen("Canvas/dialogs/soundDialog")) << "the options' instrument screen stays shut";
    // Switched off directly so that the next case starts with the pads free of this dialog.
    dialog->set_active(false);
    game.frame();
  }
  // With nothing over them, the same keys play.
  const float before = Key::dailyScoreF();
  beat_lockout_passes();
  down('w');
  up('w');
  EXPECT_FLOAT_EQ(Key::dailyScoreF(), before + 1);
}

// Uses no press_title, since the two presses are what is tested: the first stroke sets
// isStartTitle alone, the second sets isStartTitle2, and play begins once the title animation has
// run.
TEST_F(KeyboardPlayTest, SpaceAndEnterPressTheTitle) {
  Key::SaveToday(festival_number(engine::utc_now()));
  game.frame();
  stroke(sc::space);
  EXPECT_TRUE(title().isStartTitle);
  EXPECT_FALSE(title().isStartTitle2);
  stroke(sc::enter);
  EXPECT_TRUE(title().isStartTitle2);
  game.run(0.5f);
  EXPECT_TRUE(title().isGameStart);
}

TEST_F(KeyboardPlayTest, EscapeClosesTheDialogOnTopAndOtherwiseCallsItsHook) {
  ASSERT_NO_FATAL_FAILURE(start_playing_on_the_current_festival(game));
  int hooked = 0;
  // This assignment replaces the hook the game had, so the third Esc is counted here and opens
  // nothing.
  play().onEscapeWithoutDialog = [&hooked] { ++hooked; };
  title().DialogOpenBuff();
  ASSERT_TRUE(game.press("zodezerButton"));
  engine::Object* quiz = engine::find("Canvas/dialogs/zodezerCheck");
  ASSERT_NE(quiz, nullptr);
  EXPECT_EQ(play().TopDialog(), quiz);

  stroke(sc::escape);
  EXPECT_FALSE(quiz->active_self()) << "the quiz, drawn over the buff dialog, closes first";
  EXPECT_TRUE(shown(title().buffDialog));
  EXPECT_EQ(hooked, 0);
  stroke(sc::escape);
  EXPECT_FALSE(shown(title().buffDialog));
  EXPECT_EQ(play().TopDialog(), nullptr);
  stroke(sc::escape);
  EXPECT_EQ(hooked, 1);
}

// Here the hook stays as the game set it. The options object is kept in a variable because
// TopDialog() no longer returns it once it has closed.
TEST_F(KeyboardPlayTest, EscapeWithNoDialogOpenBringsUpTheOptionsAndClosesThemAgain) {
  ASSERT_NO_FATAL_FAILURE(start_playing_on_the_current_festival(game));
  ASSERT_EQ(play().TopDialog(), nullptr);
  stroke(sc::escape);
  engine::Object* options = play().TopDialog();
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(options->name(), "configDialog");
  stroke(sc::escape);
  EXPECT_FALSE(options->active_self());
}

TEST_F(KeyboardPlayTest, PadsShowTheirKeysOnceAKeyboardIsUsed) {
  ASSERT_NO_FATAL_FAILURE(start_playing_on_the_current_festival(game));
  auto hint = [&](int id) { return pad(id)->find(KeyboardPlay::kHintName); };
  ASSERT_NE(hint(10), nullptr);
  for (int id = 0; id < 15; ++id) EXPECT_FALSE(hint(id)->active_self()) << id;
  ASSERT_TRUE(game.command("tap 3"));
  EXPECT_FALSE(hint(3)->active_self()) << "a finger shows no keys";

  stroke(sc::letter('g'));
  // One stroke of a pad key brings up the hints of all fifteen pads, not just that of the pad
  // played.
  for (int id = 0; id < 15; ++id) EXPECT_TRUE(hint(id)->active_self()) << id;
  EXPECT_EQ(hint(10)->get<engine::ui::Label>()->text, "Q");
  EXPECT_EQ(hint(4)->get<engine::ui::Label>()->text, "B");
}

TEST_F(KeyboardOverPanelsTest, KeysUnderAnInterstitialClickNothingAndEscClosesItOnlyOnceItMayClose) {
  ASSERT_NO_FATAL_FAILURE(start_playing_on_the_current_festival(game));
  game.run(1);
  // An ad time one second in the past makes the interstitial due, so that opening the ranking
  // brings it up.
  Key::SaveAdTime(utc_text(engine::utc_now() - std::chrono::seconds(1)));  // as the house-ads test does
  ASSERT_TRUE(game.press("rankingButton"));
  game.run(0.5f);
  ASSERT_TRUE(on_screen("ad/fullScreen"));
  ASSERT_TRUE(on_screen("Canvas/dialogs/rankingDialog"));
  int clicks = 0;
  engine::find("ad/fullScreen/picture")->get<engine::ui::Button>()->add_listener([&clicks] { ++clicks; });
  for (int i = 0; i < 18; ++i) {
    down('w');
    up('w');
  }
  EXPECT_EQ(clicks, 0) << "no key opens the advertiser's page";

  // Three strokes of Esc follow: the first does nothing, the second closes the ad, the third
  // closes the ranking. The close button is asserted before the second, so that the stroke is
  // known to come when closing is allowed.
  stroke(sc::escape);
  EXPECT_TRUE(on_screen("ad/fullScreen")) << "not before its close button shows";
  EXPECT_TRUE(on_screen("Canvas/dialogs/rankingDialog")) << "nor the dialog beneath";
  game.run(3.5f);
  ASSERT_TRUE(on_screen("ad/fullScreen/close"));
  stroke(sc::escape);
  game.frame();
  EXPECT_FALSE(on_screen("ad/fullScreen"));
  EXPECT_TRUE(on_screen("Canvas/dialogs/rankingDialog")) << "one Esc, one thing closed";
  stroke(sc::escape);
  EXPECT_FALSE(on_screen("Canvas/dialogs/rankingDialog"));
}

TEST_F(KeyboardOverPanelsTest, EscAnswersTheReviewPromptAndTheSharePanelBeforeTheDialogBeneath) {
  ASSERT_NO_FATAL_FAILURE(start_playing_on_the_current_festival(game));
  title().DialogOpenBuff();
  game.run(0.6f);
  ASSERT_TRUE(shown(title().buffDialog));

  // The flow has two steps: the request yields the info that the launch needs, and each has its
  // own operation. The second operation is done only when the prompt has been answered, which is
  // how the test sees that Esc counted as an answer.
  auto granted = std::make_shared<engine::review::Operation>();
  engine::review::facility()->request_review_flow(granted);
  ASSERT_TRUE(granted->ok());
  auto op = std::make_shared<engine::review::Operation>();
  engine::review::facility()->launch_review_flow(granted->info(), op);
  game.run(0.3f);
  ASSERT_TRUE(on_screen("storeReview"));
  stroke(sc::escape);
  game.frame();
  EXPECT_FALSE(on_screen("storeReview")) << "Esc is its \"not now\"";
  EXPECT_TRUE(op->done());
  EXPECT_TRUE(shown(title().buffDialog));

  // The share panel is opened from the buff dialog still showing beneath, so each Esc must take
  // away just the topmost layer.
  ASSERT_TRUE(game.press("shareButton"));
  game.run(0.5f);
  ASSERT_TRUE(on_screen("shareSheet"));
  stroke(sc::escape);
  game.frame();
  EXPECT_FALSE(on_screen("shareSheet")) << "Esc cancels it";
  EXPECT_TRUE(shown(title().buffDialog));
  stroke(sc::escape);
  EXPECT_FALSE(shown(title().buffDialog));
}

// Play is not started here, so the title lies behind the form and would react to Space or Enter if
// they got through.
TEST_F(KeyboardOverConsentTest, TheConsentFormIsAnsweredWithKeysAndNothingBehindItHearsThem) {
  game.run(0.5f);
  ASSERT_TRUE(on_screen("ad/consentForm"));
  engine::Object* focus = engine::find("ad/consentForm")->find("focus");
  ASSERT_NE(focus, nullptr);
  EXPECT_FALSE(focus->active_self()) << "nothing is chosen at first";

  // Space, Enter and Esc reach neither the title beneath nor the form before a choice.
  stroke(sc::space);
  stroke(sc::enter);
  stroke(sc::escape);
  // Each check catches a different leak: Space or Enter would start the title, an answer would
  // remove the form, and Esc would open the options.
  EXPECT_FALSE(title().isStartTitle);
  EXPECT_TRUE(on_screen("ad/consentForm"));
  EXPECT_FALSE(on_screen("Canvas/dialogs/configDialog"));

  // The chosen button is told by the ring's horizontal position, which matches that of the button
  // exactly. The first Tab lands on decline, the next on accept, and the arrows move between the
  // two.
  auto ring_at = [&] { return focus->get<engine::ui::RectTransform>()->anchored_position.x; };
  auto x_of = [](const char* b) {
    return engine::find("ad/consentForm")->find(b)->get<engine::ui::RectTransform>()->anchored_position.x;
  };
  stroke(sc::tab);
  ASSERT_TRUE(focus->active_self());
  EXPECT_EQ(ring_at(), x_of("decline"));
  stroke(sc::tab);
  EXPECT_EQ(ring_at(), x_of("accept"));
  stroke(sc::left);
  EXPECT_EQ(ring_at(), x_of("decline"));
  stroke(sc::right);
  EXPECT_EQ(ring_at(), x_of("accept"));
  stroke(sc::enter);
  game.run(0.5f);
  EXPECT_FALSE(on_screen("ad/consentForm"));
  // The form going away does not tell which answer was taken, so the stored preference is checked
  // too.
  EXPECT_EQ(engine::preferences().get_string("platform.consent.answer"), "accepted");
  EXPECT_FALSE(title().isStartTitle) << "the Enter that answered the form does not start the game";

  stroke(sc::space);
  EXPECT_TRUE(title().isStartTitle) << "with the form gone the title takes the keys again";
}

}  // namespace
}  // namespace bongaro::testing
