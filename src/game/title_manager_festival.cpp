// TitleManager: the festival calendar and the day rollover with its dialogs.
#include <string>
#include <string_view>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/time.h"
#include "engine/platform/preference_store.h"
#include "engine/ui/fade_group.h"
#include "engine/ui/graphic.h"
#include "src/ads/result_reward_dialog.h"
#include "src/game/festival_calendar.h"
#include "src/game/title_manager.h"
#include "src/online/online_bongaro.h"
#include "src/online/online_bongaro_setup.h"
#include "src/online/rankbar.h"
#include "src/performance/bongaro_manager.h"
#include "src/state/key.h"

namespace bongaro {

static_assert(std::string_view(TitleManager::s0) == kFestivalBaseText);

namespace {

constexpr int kNoRank = -1;
constexpr float kRankErrorDelay = 1.0f;
constexpr float kReviewPause = 2.0f;
constexpr float kRankBeforeReview = 1.0f;
constexpr float kJoinCloseDelay = 1.0f;
constexpr float kWalkawaySeconds = 2.0f;

void show(engine::Object* o, bool on) {
  if (o) o->set_active(on);
}
template <class C>
void show(C* c, bool on) {
  if (c) c->object()->set_active(on);
}
template <class C>
bool shown(C* c) {
  return c && c->object()->active_self();
}
bool shown(engine::Object* o) { return o && o->active_self(); }

void set_text(engine::ui::Label* label, const std::string& text) {
  if (label) label->text = text;
}

// The ticket count label of the ticket reward dialog.
engine::ui::Label* reward_count_label(engine::Object* dialog) {
  auto* reward = dialog ? dialog->get<ResultRewardDialog>() : nullptr;
  return reward ? reward->numText : nullptr;
}

// Review prompts are asked for once ever at a first result, and once at a first win.
bool take_review_flag(const char* key) {
  auto& prefs = engine::preferences();
  if (prefs.get_int(key) != 0) return false;
  prefs.set_int(key, 1);
  return true;
}

}  // namespace

std::string TitleManager::s1() const { return festival_base_text(engine::utc_now()); }

int TitleManager::CurrentFestival() const { return festival_number(engine::utc_now()); }

std::string TitleManager::GetOrdinalNumber(int num) { return ordinal_number(num); }

// The ranking bars start the new festival empty.
void TitleManager::RankbarClean() {
  if (Rankbar* bar = object()->get<Rankbar>()) bar->Clean();
}

engine::Routine TitleManager::HoldFestival(int todayOld, int festivalCnt, int /*totalScore*/) {
  // Everything up to the first wait runs inside the fixed step that noticed the new day, so that
  // step's later checks already see the new festival and the game suspended.
  DialogAllHide();
  RankbarClean();
  isGameStart = false;
  show(noticeImage, false);
  show(result, false);
  show(uiImage, false);
  Key::SaveToday(festivalCnt);
  Key::SaveAddHistory(0, 0, Key::today());
  Key::SaveDailyScore(0);
  Key::SaveAddnokori(Key::addnokoriMax);
  Key::SaveDistributeFlag(1);
  if (bongaro) bongaro->TextUpdate();

  co_await DialogResultFestival(todayOld, festivalCnt, 0);
  co_await DialogHoldFestival(todayOld, festivalCnt);
  if (leavePoint > 0) co_await LeaveDialog();

  show(uiImage, true);
  isGameStart = true;

  if (GetG() > 0) {
    KillZodezers();
    show(walkawayDialog, true);
    co_await engine::wait_seconds(kWalkawaySeconds);
    show(walkawayDialog, false);
  }
}

engine::Routine TitleManager::DialogResultFestival(int todayOld, int /*festivalCnt*/, int /*score*/) {
  if (todayOld == -1) co_return;  // no festival was held before this one

  if (result) result->alpha = 1;
  show(result, true);
  show(resultClose, false);
  show(resultRank, false);
  show(resultMessage, true);
  set_text(resultMessage, "Loading...");
  set_text(resultCnt, "第" + std::to_string(todayOld) + "回ボンガロ祭 結果発表!");
  set_text(resultTitle_eng, "The " + GetOrdinalNumber(todayOld) + " Chest Beating Festival Results!");
  PlayClip(2);
  int rank = kNoRank;

  if (todayOld > Key::today() - Key::kHistoryLength) {
    co_await OnlineSetUser();
    int* out = &rank;
    engine::Routine query =
        online_bongaro_on(object()).GetDailyFestivalRank(todayOld, [out](int count) { *out = count; });
    co_await query;
    engine::log::info("リザルト取得　DAY{} {}", todayOld, rank);
  } else {
    engine::log::info("7日過ぎてるので古すぎ");
  }

  if (rank == kNoRank) {
    co_await engine::wait_seconds(kRankErrorDelay);
    set_text(resultMessage, "エラー / Error");
  } else {
    set_text(resultRank, "#" + std::to_string(rank));
    show(resultRank, true);
    show(resultMessage, false);
  }
  // Credited as soon as the rank is settled rather than when the reward dialog closes: the new day
  // is already saved, so a game closed on one of the dialogs would never give them.
  const int tickets = festival_reward_tickets(rank);
  Key::SaveTicketNum(Key::ticketNum() + tickets);

  // The flags are written before the prompt starts, so a prompt cut short is never asked again.
  if (take_review_flag("isReview_first") || (rank == 1 && take_review_flag("isReview_top"))) {
    // The prompt covers the middle of the screen: the rank is read first. The close button still
    // comes the same pause after the rank.
    co_await engine::wait_seconds(kRankBeforeReview);
    start_routine(ShowReviewCoroutine(nullptr));
    co_await engine::wait_seconds(kReviewPause - kRankBeforeReview);
  }

  show(resultClose, true);
  while (shown(result)) co_await engine::next_frame();

  PlayClip(2);
  set_text(reward_count_label(resultRewardDialog), "x" + std::to_string(tickets));
  show(resultRewardDialog, true);
  while (shown(resultRewardDialog)) co_await engine::next_frame();
}

engine::Routine TitleManager::DialogHoldFestival(int /*todayOld*/, int festivalCnt) {
  show(noticeImage, true);
  show(joinClose, false);
  set_text(textFestivalCnt, "第" + std::to_string(festivalCnt) + "回ボンガロ祭");
  set_text(textFestivalCnt_eng, "The " + GetOrdinalNumber(festivalCnt) + " Chest Beating Festival is Held!");
  PlayClip(2);

  co_await engine::wait_seconds(kJoinCloseDelay);
  show(joinClose, true);
  while (shown(noticeImage)) co_await engine::next_frame();
}

}  // namespace bongaro
