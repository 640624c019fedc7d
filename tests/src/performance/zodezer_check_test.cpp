/*
 * Plays the face quiz by pressing buttons in the running game. Opening it sets nokori to 5, a
 * press on the button at answer takes one off and a press elsewhere changes nothing; the last
 * right press closes the dialog and earns 100 points. The helpers find the open dialog and read
 * from its objects which face is visible, so the picture can be checked against ShownFace.
 */
#include "src/performance/zodezer_check.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>

#include "engine/core/object.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "src/state/key.h"
#include "tests/src/game/festival_test_support.h"

namespace bongaro::testing {
namespace {

// The quiz dialog while it is open.
ZodezerCheck& quiz() {
  engine::Object* dialog = engine::find("Canvas/dialogs/zodezerCheck");
  if (!dialog) throw std::runtime_error("no quiz dialog");
  return *dialog->get<ZodezerCheck>();
}

// Which face button k draws: the index of its one visible face, -1 if none or several.
int drawn_face(const ZodezerCheck& q, int k) {
  int found = -1;
  for (int j = 0; j < 4; ++j) {
    engine::Object* look = q.buttons[static_cast<std::size_t>(k)]->object()->find("look" + std::to_string(j));
    if (look && look->active_self()) {
      // A second visible face ends the search at once, so the caller gets -1 rather than the first
      // match.
      if (found != -1) return -1;
      found = j;
    }
  }
  return found;
}

class FaceQuiz : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(game.start());
    ASSERT_NO_FATAL_FAILURE(start_playing_on_the_current_festival(game));
  }
  GameHarness game{"2023-01-01T10:00:00Z"};
};

TEST_F(FaceQuiz, FiveRightTouchesPayAGiftOnceAndClose) {
  ASSERT_TRUE(game.press("zodezerButton"));
  ZodezerCheck& q = quiz();
  ASSERT_TRUE(q.object()->active_self());
  EXPECT_EQ(q.nokoriText->text, "残り5回");
  const int score = Key::dailyScore();

  for (int turn = 5; turn >= 1; --turn) {
    EXPECT_EQ(q.nokoriText->text, "残り" + std::to_string(turn) + "回");
    // A wrong touch changes nothing, not even the faces.
    const int wrong = (q.answer + 1) % ZodezerCheck::kButtonCount;
    int faces_before[ZodezerCheck::kButtonCount];
    for (int k = 0; k < ZodezerCheck::kButtonCount; ++k) faces_before[k] = drawn_face(q, k);
    // Copied before the press, since comparing q.answer with itself afterwards could not show a
    // change.
    const int answer = q.answer;
    ASSERT_TRUE(game.press("face" + std::to_string(wrong)));
    EXPECT_EQ(q.answer, answer);
    EXPECT_EQ(ZodezerCheck::nokori, turn);
    for (int k = 0; k < ZodezerCheck::kButtonCount; ++k) EXPECT_EQ(drawn_face(q, k), faces_before[k]);

    // Reads q.answer afresh, as the right face may have moved since the last turn.
    ASSERT_TRUE(game.press("face" + std::to_string(q.answer)));
  }
  EXPECT_FALSE(q.object()->active_self()) << "the fifth right touch closes the quiz";
  game.run(0.7f);
  EXPECT_EQ(Key::dailyScore(), score + 100);
  // Runs well past the payment, so that a second one would show up in the score.
  game.run(1);
  EXPECT_EQ(Key::dailyScore(), score + 100) << "paid once";

  // Opening it again starts over.
  ASSERT_TRUE(game.press("zodezerButton"));
  EXPECT_EQ(ZodezerCheck::nokori, 5);
  EXPECT_EQ(q.nokoriText->text, "残り5回");
}

TEST_F(FaceQuiz, TheRightFaceIsOnExactlyOneButtonEveryTurn) {
  ASSERT_TRUE(game.press("zodezerButton"));
  ZodezerCheck& q = quiz();
  std::set<int> answers, wrong_faces;
  // With an even draw over nine buttons, one given button is missed 200 times running with chance
  // (8/9)^200, far below one in a billion, so the coverage checks below are steady.
  for (int turn = 0; turn < 200; ++turn) {
    q.FaceUpdate();
    int right = 0;
    for (int k = 0; k < ZodezerCheck::kButtonCount; ++k) {
      const int f = drawn_face(q, k);
      ASSERT_EQ(f, q.ShownFace(k));
      if (f == 0) {
        ++right;
        EXPECT_EQ(k, q.answer);
      } else {
        // Also rejects the -1 that drawn_face gives for no visible face or several.
        ASSERT_GE(f, 1);
        ASSERT_LE(f, 3);
        wrong_faces.insert(f);
      }
    }
    ASSERT_EQ(right, 1);
    answers.insert(q.answer);
  }
  EXPECT_EQ(answers.size(), 9u) << "the right face moves over every button";
  EXPECT_EQ(wrong_faces.size(), 3u) << "all three wrong faces are used";
}

TEST_F(FaceQuiz, ARolloverClosesTheQuiz) {
  ASSERT_TRUE(game.press("zodezerButton"));
  ZodezerCheck& q = quiz();
  // Changes the stored day while the quiz is open; one frame must be enough to close it and show
  // the result.
  Key::SaveToday(122);
  game.frame();
  EXPECT_FALSE(q.object()->active_self());
  EXPECT_TRUE(shown(title().result));
}

}  // namespace
}  // namespace bongaro::testing
