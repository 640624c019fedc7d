// A festival's ranking list against the embedded backend: places by list position (ties apart),
// skin pictures, the privacy mask, a failed download, and a row opening its player's profile.
#include "src/online/ranking_dialog2.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "src/online/profile_dialog.h"
#include "src/online/ranking_user_button.h"
#include "tests/src/online/ranking_backend_fixture.h"

namespace bongaro::testing {
namespace {

using engine::Object;

engine::ui::Label* add_label(Object* parent, const char* name) {
  return &Object::create(name, parent)->add<engine::ui::Label>();
}

// Builds the list dialog and the profile dialog by hand, with just the objects these tests touch.
// Child names matter, because the tests look up row parts by paths such as "Icon/face".
class RankingListTest : public RankingBackendTest {
 protected:
  void SetUp() override {
    RankingBackendTest::SetUp();
    Object* d = Object::create("rankingDialog2");
    // The dialog stays inactive until all its references are set, so nothing in it starts up half
    // wired.
    d->set_active(false);
    list = &d->add<RankingDialog2>();
    list->onlineBongaro = service;
    list->skinManager = skins;
    list->loading = Object::create("loading", d);
    list->mainPlane = Object::create("mainPlane", d);
    list->titleText = add_label(d, "titleText");
    list->titleText_eng = add_label(d, "titleText_eng");
    Object* content = Object::create("rankingList", list->mainPlane);
    Object* unit = Object::create("buttonUnit", content);
    unit->add<engine::ui::Button>();
    unit->add<RankingUserButton>();
    Object::create("face", Object::create("Icon", unit))->add<engine::ui::Image>();
    for (const char* name : {"Order", "Count", "Name"}) add_label(unit, name);
    // The template itself is hidden; the first test checks that the rows made for players are
    // active.
    unit->set_active(false);
    list->buttonUnit = unit;
    list->mask = &Object::create("mask", list->mainPlane)->add<engine::ui::Toggle>();
    list->mask->on_value_changed.push_back([this](bool) { list->OnMask(); });

    Object* p = Object::create("profileDialog");
    p->set_active(false);
    profile = &p->add<ProfileDialog>();
    profile->online = service;
    profile->loading = Object::create("loading", p);
    profile->nameText = add_label(p, "nameText");
    // Set on the template, so that a row's click can reach the profile dialog built here.
    unit->get<RankingUserButton>()->dialog = p;

    d->set_active(true);
    // The downloaded names are static and would otherwise carry over from an earlier test in the
    // same process.
    RankingDialog2::ranking_names.clear();
  }

  // Opens the list of `festival` and waits until the routine has ended.
  void open(int festival) {
    auto handle = list->start_routine(list->DialogUpdate(festival));
    // A fatal failure here leaves only this helper, so callers wrap open() in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_TRUE(run_until([&] { return !handle.running(); }));
  }
  std::vector<Object*> rows() const {
    std::vector<Object*> out;
    // The list holds handles, not plain pointers; one that no longer yields an object is left out
    // of the count.
    for (const auto& r : list->skinButtons)
      if (Object* o = r.get()) out.push_back(o);
    return out;
  }
  static std::string text(Object* row, const char* child) { return row->find(child)->get<engine::ui::Label>()->text; }

  RankingDialog2* list = nullptr;
  ProfileDialog* profile = nullptr;
};

// Four records belong to festival 200: two with 500, one with 300 and the player's own with 200.
// The tied pair must read #1 and #2, not share #1, and the player comes last at #4.
TEST_F(RankingListTest, PlacesArePositionsSoEqualScoresGetTwoPlaces) {
  const std::string alice = add_player("alice", 500, 1);
  const std::string bobo = add_player("bobo", 500, 9);
  add_player("carl", 300, 2);
  add_player("old festival", 900, 0, 0, 0, kFestival - 7);  // same slot, another festival
  ASSERT_NO_FATAL_FAILURE(open(kFestival));

  EXPECT_FALSE(list->loading->active_self());
  EXPECT_TRUE(list->mainPlane->active_self());
  EXPECT_EQ(list->titleText->text, "第200回ボンガロ祭");
  EXPECT_EQ(list->titleText_eng->text, "The 200th Chest Beating Festival");
  const auto r = rows();
  ASSERT_EQ(r.size(), 4u);
  const std::vector<std::string> orders = {text(r[0], "Order"), text(r[1], "Order"), text(r[2], "Order"),
                                           text(r[3], "Order")};
  EXPECT_EQ(orders, (std::vector<std::string>{"#1", "#2", "#3", "#4"}));
  EXPECT_EQ(text(r[0], "Count"), "500");
  EXPECT_EQ(text(r[1], "Count"), "500");
  EXPECT_EQ(text(r[3], "Count"), "200");
  // Each row stands for the player whose name it shows, in the order of the download.
  for (std::size_t i = 0; i < r.size(); ++i) {
    EXPECT_TRUE(r[i]->active_self());
    // Row i must match entry i of the downloaded lists, since a click uses the row's id while the
    // player reads its name. A shift between the two would open the wrong profile.
    EXPECT_EQ(r[i]->get<RankingUserButton>()->id, RankingDialog2::ranking_ids[i]);
    EXPECT_EQ(text(r[i], "Name"), RankingDialog2::ranking_names[i]);
  }
  // Nothing fixes the order of equal scores, so either order of the tied pair passes.
  const std::vector<std::string> top = {r[0]->get<RankingUserButton>()->id, r[1]->get<RankingUserButton>()->id};
  EXPECT_TRUE(top == (std::vector<std::string>{alice, bobo}) || top == (std::vector<std::string>{bobo, alice}));
  // Skin 9 is beyond the three pictures: picture 0.
  for (Object* row : r) {
    const std::string& id = row->get<RankingUserButton>()->id;
    const std::string& sprite = row->find("Icon/face")->get<engine::ui::Image>()->sprite;
    if (id == bobo) {
      EXPECT_EQ(sprite, "skin_icon_0");
    } else if (id == alice) {
      EXPECT_EQ(sprite, "skin_icon_1");
    }
  }

  // Opening again rebuilds the rows.
  ASSERT_NO_FATAL_FAILURE(open(kFestival));
  // Still four: rows of the first opening must be gone, or the count would reach eight.
  EXPECT_EQ(rows().size(), 4u);
}

// The mask draws one square per character, not per byte: "ゴリラ12" is 11 bytes in UTF-8 but gets
// five squares. No frame runs between switching the toggle and reading the names, so OnMask has to
// rewrite the labels within the call, and switching back must restore the full names.
TEST_F(RankingListTest, TheMaskHidesOtherNamesButNotThePlayersOwn) {
  add_player("bobo", 500);
  add_player("ゴリラ12", 300);
  ASSERT_NO_FATAL_FAILURE(open(kFestival));
  auto names = [&] {
    std::vector<std::string> out;
    for (Object* row : rows()) out.push_back(text(row, "Name"));
    return out;
  };
  EXPECT_EQ(names(), (std::vector<std::string>{"bobo", "ゴリラ12", "me"}));
  list->mask->set_is_on(true);
  EXPECT_EQ(names(), (std::vector<std::string>{"□□□□", "□□□□□", "me"}));
  list->mask->set_is_on(false);
  EXPECT_EQ(names(), (std::vector<std::string>{"bobo", "ゴリラ12", "me"}));
}

TEST_F(RankingListTest, AFailedDownloadKeepsTheLoadingIndicatorAndNoRows) {
  add_player("bobo", 500);
  // Stopped before the list opens, so the download has no server to answer it. The routine must
  // still end, since open() waits for that, but without switching from the loading indicator to
  // the list.
  backend.stop();
  ASSERT_NO_FATAL_FAILURE(open(kFestival));
  EXPECT_TRUE(list->loading->active_self());
  EXPECT_FALSE(list->mainPlane->active_self());
  EXPECT_TRUE(rows().empty());
}

TEST_F(RankingListTest, ARowOpensItsPlayersProfileAndRestsFiveSeconds) {
  add_player("bobo", 500);
  ASSERT_NO_FATAL_FAILURE(open(kFestival));
  Object* first = rows().front();
  auto* button = first->get<engine::ui::Button>();
  // The click shows the profile dialog and disables the button at once; the name arrives only with
  // the backend's answer, hence the wait below.
  ASSERT_TRUE(button->click());
  EXPECT_TRUE(profile->object()->active_self());
  EXPECT_FALSE(button->interactable);
  ASSERT_TRUE(run_until([&] { return profile->nameText->text == "bobo"; }));
  EXPECT_FALSE(profile->loading->active_self());
  // Slightly more than the five seconds of rest, so that frame rounding cannot end the wait early.
  run_for(5.1f);
  EXPECT_TRUE(button->interactable);
}

}  // namespace
}  // namespace bongaro::testing
