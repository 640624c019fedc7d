/*
 * Follows a share from open to answer: opening pauses the app, and a later poll resumes it and
 * then hands over the result. The tests compare one list of lines, filled both by a component that
 * hears pauses and by the callback from note(), so the order between the two is checked as well.
 * The current sheet is global and is cleared after each test.
 */
#include "engine/platform/share_sheet.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/object.h"

namespace engine {
namespace {

// Writes down, in order, the pause notifications and the sheet's answers.
struct Journal : ComponentOf<Journal> {
  std::vector<std::string>* lines = nullptr;
  void on_application_pause(bool paused) override { lines->push_back(paused ? "paused" : "resumed"); }
};

class ShareSheetTest : public ::testing::Test {
 protected:
  void SetUp() override { Object::create("journal")->add<Journal>().lines = &lines; }
  void TearDown() override { share::set_sheet(nullptr); }

  share::ScriptedSheet& scripted() {
    auto s = std::make_unique<share::ScriptedSheet>();
    // The sheet is owned by the share module after the move; the reference holds until another
    // set_sheet or TearDown replaces it.
    share::ScriptedSheet& ref = *s;
    share::set_sheet(std::move(s));
    return ref;
  }
  share::Done note() {
    return [this](const share::Result& r) { lines.push_back(std::string(share::outcome_name(r.outcome)) + " " + r.target); };
  }

  Engine engine;
  std::vector<std::string> lines;
};

TEST_F(ShareSheetTest, OpeningLeavesTheAppAndTheAnswerComesBackAfterTheReturn) {
  share::ScriptedSheet& sheet = scripted();
  sheet.answers = {{share::Outcome::shared, "web"}};
  share::open({"/tmp/a.png", "s", "t", ""}, note());
  EXPECT_EQ(lines, std::vector<std::string>({"paused"}));
  EXPECT_TRUE(share::is_open());
  share::poll();
  EXPECT_EQ(lines, std::vector<std::string>({"paused", "resumed", "shared web"}));
  EXPECT_FALSE(share::is_open());
  ASSERT_EQ(sheet.opened.size(), 1u);
  EXPECT_EQ(sheet.opened[0].file, "/tmp/a.png");
  // With nothing queued the person is taken to have given up.
  share::open({}, note());
  share::poll();
  // The target is empty, which leaves the trailing space from note().
  EXPECT_EQ(lines.back(), "cancelled ");
}

TEST_F(ShareSheetTest, WithoutASheetOrWithOneOpenTheShareFailsAtOnceWithoutATrip) {
  EXPECT_FALSE(share::open({}, note()));
  EXPECT_EQ(lines, std::vector<std::string>({"failed "}));

  lines.clear();
  scripted();
  EXPECT_TRUE(share::open({}, note()));
  // Refused through its own callback, while the first share stays open and gets its answer from
  // the poll.
  EXPECT_FALSE(share::open({}, note()));  // a second press while the sheet shows
  EXPECT_EQ(lines, std::vector<std::string>({"paused", "failed "}));
  share::poll();
  EXPECT_EQ(lines, std::vector<std::string>({"paused", "failed ", "resumed", "cancelled "}));
}

TEST_F(ShareSheetTest, AnAnswerFromAReplacedSheetIsDropped) {
  share::Done kept;
  struct Holding : share::Sheet {
    share::Done* out;
    explicit Holding(share::Done* o) : out(o) {}
    // Keeps the callback instead of answering, so the test can fire it after the sheet has been
    // replaced.
    void open(const share::Request&, share::Done done) override { *out = std::move(done); }
  };
  share::set_sheet(std::make_unique<Holding>(&kept));
  share::open({}, note());
  scripted();
  kept({share::Outcome::shared, "late"});
  EXPECT_EQ(lines, std::vector<std::string>({"paused"}));
  EXPECT_FALSE(share::is_open());
}

}  // namespace
}  // namespace engine
