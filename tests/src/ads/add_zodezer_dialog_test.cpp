/*
 * Drives the offer dialog without the rest of the game, on a bare engine with an in-memory store
 * and a fixed clock. Tests write the ticket count through Key, then open the dialog or step the
 * engine and read back the label and the mask. The store must be set before Key is used, and the
 * clock before SetTime reads it.
 */
#include "src/ads/add_zodezer_dialog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/time.h"
#include "engine/platform/preference_store.h"
#include "engine/ui/graphic.h"
#include "src/game/title_manager.h"
#include "src/state/key.h"
#include "src/state/utc_time.h"

namespace bongaro {
namespace {

using namespace std::chrono;

// The offer on its own: its ticket text and the mask over the ticket option.
class AddZodezerOffer : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::set_preferences(&store_);
    Key::Init();
    engine::set_simulated_utc(sys_days{2023y / 1 / 1} + hours{10});
    dialog_ = engine::Object::create("addZodezerDialog");
    // Closed before the component is added, so that the tests decide when it first opens.
    dialog_->set_active(false);
    offer_ = &dialog_->add<AddZodezerDialog>();
    offer_->textTicketNum = &engine::Object::create("textTicketNum", dialog_)->add<engine::ui::Label>();
    offer_->buttonMask = engine::Object::create("buttonMask", dialog_);
  }
  // The gorilla list is static and holds pointers to this engine's objects, so it is emptied
  // before they go. The store is unhooked while it still exists.
  void TearDown() override {
    TitleManager::gorillas().clear();
    engine::set_preferences(nullptr);
  }

  engine::Engine engine_;
  engine::PreferenceStore store_;
  engine::Object* dialog_ = nullptr;
  AddZodezerDialog* offer_ = nullptr;
};

TEST_F(AddZodezerOffer, ShowsTheTicketsAndCoversTheTicketOptionWithoutOne) {
  struct Case {
    int tickets;
    const char* text;
    bool masked;
    const char* log;
  };
  // Zero and below are masked, and a negative count is shown as it stands.
  for (const Case& c : {Case{2, "x2", false, "2 True"}, Case{1, "x1", false, "1 True"}, Case{0, "x0", true, "0 False"},
                        Case{-1, "x-1", true, "-1 False"}}) {
    SCOPED_TRACE(c.tickets);
    engine::log::Capture log;
    Key::SaveTicketNum(c.tickets);
    dialog_->set_active(true);
    EXPECT_EQ(offer_->textTicketNum->text, c.text) << "right from the frame it opens";
    EXPECT_EQ(offer_->buttonMask->active_self(), c.masked);
    engine_.step(0.02f);
    EXPECT_EQ(offer_->textTicketNum->text, c.text);
    EXPECT_EQ(offer_->buttonMask->active_self(), c.masked);
    EXPECT_TRUE(log.contains(c.log));
    // Closed again so that the next row gets a fresh opening.
    dialog_->set_active(false);
  }
}

TEST_F(AddZodezerOffer, TheTicketCountFollowsWhileOpen) {
  Key::SaveTicketNum(1);
  dialog_->set_active(true);
  Key::SaveTicketNum(0);
  engine_.step(0.02f);
  EXPECT_EQ(offer_->textTicketNum->text, "x0");
  EXPECT_TRUE(offer_->buttonMask->active_self());
}

TEST_F(AddZodezerOffer, SetTimeStoresThreeMinutesPerMemberFromNow) {
  // Two members at three minutes each give six, so 10:00 becomes 10:06.
  for (int i = 0; i < 2; ++i) TitleManager::gorillas().push_back(engine::Object::create("member"));
  offer_->SetTime();
  EXPECT_EQ(Key::addTime(), "2023-01-01 10:06:00Z");
  EXPECT_EQ(store_.get_string("addTime"), "2023-01-01 10:06:00Z");
}

}  // namespace
}  // namespace bongaro
