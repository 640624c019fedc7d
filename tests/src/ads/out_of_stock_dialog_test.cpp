// The out-of-stock dialog keeps its close control hidden for its first four seconds, each time it
// opens.
#include "src/ads/out_of_stock_dialog.h"

#include <gtest/gtest.h>

#include "engine/core/object.h"
#include "tests/src/game/festival_test_support.h"

namespace bongaro::testing {
namespace {

TEST(OutOfStockDialog, CloseAppearsFourSecondsAfterEachOpening) {
  GameHarness game;
  ASSERT_TRUE(game.start());
  ASSERT_NO_FATAL_FAILURE(start_playing_on_the_current_festival(game));
  engine::Object* dialog = title().outofstockDialog;
  auto* stock = dialog->get<OutOfStockDialog>();
  ASSERT_NE(stock, nullptr);
  EXPECT_EQ(stock->title, &title());
  engine::Object* close = stock->close;
  ASSERT_NE(close, nullptr);

  // The second round shows that the wait starts over with each opening and that the control,
  // visible at the end of the first, is hidden again.
  for (int opening = 0; opening < 2; ++opening) {
    SCOPED_TRACE(opening);
    dialog->set_active(true);
    EXPECT_FALSE(close->active_self());
    // 3.9 seconds stay just under the four, and the next 0.2 bring the total to 4.1.
    game.run(3.9f);
    EXPECT_FALSE(close->active_self());
    game.run(0.2f);
    EXPECT_TRUE(close->active_self());
    // Closing through the real button leaves the dialog inactive, so the next set_active is a true
    // opening.
    ASSERT_TRUE(game.press("Canvas/dialogs/outofstockDialog/close"));
    EXPECT_FALSE(dialog->active_self());
  }
}

}  // namespace
}  // namespace bongaro::testing
