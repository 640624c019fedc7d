// A player's profile read from the embedded backend: name as stored, champion count, the streak
// badge from 2 on, the skin picture, and a failed read that keeps the loading indicator.
#include "src/online/profile_dialog.h"

#include <string>

#include "engine/core/object.h"
#include "engine/ui/graphic.h"
#include "tests/src/online/ranking_backend_fixture.h"

namespace bongaro::testing {
namespace {

using engine::Object;

class ProfileDialogTest : public RankingBackendTest {
 protected:
  void SetUp() override {
    RankingBackendTest::SetUp();
    Object* d = Object::create("profileDialog");
    // The dialog starts inactive, so the check in open() proves that OpenDialog() is what
    // activates it.
    d->set_active(false);
    profile = &d->add<ProfileDialog>();
    profile->online = service;
    profile->skinManager = skins;
    profile->loading = Object::create("loading", d);
    profile->skin = &Object::create("skin", d)->add<engine::ui::Image>();
    profile->nameText = &Object::create("nameText", d)->add<engine::ui::Label>();
    profile->kingNumTex = &Object::create("kingNumTex", d)->add<engine::ui::Label>();
    badge = Object::create("badge", d);
    // The dialog is given only the label, two levels below the badge, and not the badge itself. It
    // has to find the object to show or hide through the label's parents.
    profile->straightwinsTex = &Object::create("straightwinsTex", Object::create("inner", badge))->add<engine::ui::Label>();
    profile->hides = {profile->skin->object(), profile->nameText->object()};
  }

  void open(const std::string& id) {
    profile->OpenDialog(id);
    // A fatal assertion leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop as well.
    ASSERT_TRUE(profile->object()->active_self());
    run_for(0.5f);
  }

  ProfileDialog* profile = nullptr;
  Object* badge = nullptr;
};

TEST_F(ProfileDialogTest, ShowsTheStoredProfileWithTheStreakBadgeFromTwoOn) {
  struct Case {
    int straightwins;
    bool badge;
    const char* text;
  };
  // The dialog is reused from case to case, so the order matters: 1 after 2 shows that the badge
  // disappears again, and 5 after 1 that it comes back.
  const Case cases[] = {{2, true, "2連勝!"}, {1, false, ""}, {5, true, "5連勝!"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.straightwins);
    const std::string id = add_player("□ゴリラ" + std::to_string(c.straightwins), 100, 2, 7, c.straightwins);
    // The text is emptied so that the case without a badge can show that no streak text was
    // written.
    profile->straightwinsTex->text.clear();
    ASSERT_NO_FATAL_FAILURE(open(id));
    ASSERT_TRUE(run_until([&] { return !profile->loading->active_self(); }));
    EXPECT_TRUE(profile->nameText->object()->active_self());
    EXPECT_EQ(profile->nameText->text, "□ゴリラ" + std::to_string(c.straightwins));
    EXPECT_EQ(profile->kingNumTex->text, "7");
    EXPECT_EQ(profile->skin->sprite, "skin_icon_2");
    EXPECT_EQ(badge->active_self(), c.badge);
    EXPECT_EQ(profile->straightwinsTex->text, c.text);
  }
}

TEST_F(ProfileDialogTest, ASkinBeyondThePicturesShowsPictureZero) {
  ASSERT_NO_FATAL_FAILURE(open(add_player("x", 1, 42)));
  ASSERT_TRUE(run_until([&] { return !profile->loading->active_self(); }));
  EXPECT_EQ(profile->skin->sprite, "skin_icon_0");
}

TEST_F(ProfileDialogTest, AFailedReadKeepsLoadingAndHidesTheFields) {
  // No record has this id, so the read fails.
  ASSERT_NO_FATAL_FAILURE(open("noSuchRecord0000"));
  // The extra second lets the read come to its end. Otherwise the indicator might be visible only
  // because the answer was still on its way.
  run_for(1.0f);
  EXPECT_TRUE(profile->loading->active_self());
  EXPECT_FALSE(profile->nameText->object()->active_self());
  EXPECT_FALSE(badge->active_self());
}

}  // namespace
}  // namespace bongaro::testing
