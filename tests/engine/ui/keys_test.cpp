/*
 * Checks the global keyboard state and its listeners: strokes go in through send_key, and the
 * fixture's listener stores what comes out in heard. Since that state outlives a test, it is reset
 * before and after each one.
 */
#include "engine/ui/keys.h"

#include <gtest/gtest.h>

#include <vector>

namespace engine::ui {
namespace {

class Keys : public ::testing::Test {
 protected:
  void SetUp() override {
    // Reset comes first, or a key left held earlier would swallow the first press of this test.
    reset_keys();
    id = add_key_listener([this](const KeyEvent& e) { heard.push_back(e); });
  }
  void TearDown() override {
    remove_key_listener(id);
    reset_keys();
  }
  KeyListenerId id = 0;
  std::vector<KeyEvent> heard;
};

TEST_F(Keys, OnePressAndOneReleasePerStrokeWhateverThePlatformRepeats) {
  const int q = scancode::letter('q');
  EXPECT_FALSE(keyboard_used());
  send_key({q, true});
  send_key({q, true});  // held: no second press
  EXPECT_TRUE(key_down(q));
  send_key({q, false});
  send_key({q, false});                          // already up
  send_key({scancode::letter('w'), false});      // never pressed
  // Codes outside the range, here -1 and limit itself, are dropped without an event.
  send_key({-1, true});                          // not a key
  send_key({scancode::limit, true});
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_TRUE(heard[0].down);
  EXPECT_FALSE(heard[1].down);
  EXPECT_EQ(heard[1].scancode, q);
  EXPECT_TRUE(keyboard_used());
}

TEST_F(Keys, ReleasingAllEndsEveryHeldKeyAndRemovedListenersHearNothing) {
  send_key({scancode::letter('a'), true});
  send_key({scancode::space, true});
  heard.clear();
  release_all_keys();
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_FALSE(heard[0].down || heard[1].down);
  EXPECT_FALSE(key_down(scancode::space));

  // A listener that removes itself while hearing a key is not called again.
  int calls = 0;
  // Declared before the lambda, which reads it by reference; the id is assigned only once
  // add_key_listener returns.
  KeyListenerId self = 0;
  self = add_key_listener([&](const KeyEvent&) {
    ++calls;
    remove_key_listener(self);
  });
  send_key({scancode::escape, true});
  send_key({scancode::escape, false});
  EXPECT_EQ(calls, 1);
  // TearDown removes the same id again, so removing an absent listener has to be harmless.
  remove_key_listener(id);
  heard.clear();
  send_key({scancode::escape, true});
  EXPECT_TRUE(heard.empty());
}

TEST_F(Keys, KeysAreNamedByTheLayoutWhenThePlatformKnowsIt) {
  EXPECT_EQ(key_name(scancode::letter('q')), "Q");
  set_key_namer([](int sc) { return sc == scancode::letter('q') ? std::string("A") : std::string(); });
  EXPECT_EQ(key_name(scancode::letter('q')), "A") << "a French layout has A where Q is";
  EXPECT_EQ(key_name(scancode::letter('w')), "W") << "what the layout cannot name keeps its letter";
  // The namer is global, so it is taken out before other tests ask for names.
  set_key_namer(nullptr);
}

}  // namespace
}  // namespace engine::ui
