/*
 * Runs the player's ranking page. Opening it asks for an ad when one is due, shows the dialog and
 * starts a routine that uploads the player record. After the upload the bar board is refreshed,
 * and today's rank and the history rows are handled in routines of their own. The rank goes into
 * the shared todayRank, which is -1 until an answer arrives. Name edits pass a check into Key and
 * wait there for the next upload.
 */
#include "src/online/ranking_dialog.h"

#include <chrono>
#include <string_view>
#include <utility>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/time.h"
#include "engine/ui/graphic.h"
#include "engine/ui/input_field.h"
#include "src/ads/ad_manager.h"
#include "src/online/history_button.h"
#include "src/online/online_bongaro.h"
#include "src/online/online_bongaro_setup.h"
#include "src/online/rankbar.h"
#include "src/online/ranking_dialog_name.h"
#include "src/online/ranking_dialog_support.h"
#include "src/performance/skin_manager.h"
#include "src/state/key.h"
#include "src/state/utc_time.h"

namespace bongaro {
namespace {

constexpr auto kInterstitialGap = std::chrono::minutes(5);
constexpr int kHistoryRows = 7;

}  // namespace

RankingDialog::RankingDialog() = default;

void RankingDialog::remap(const engine::CloneMap& map) {
  mainDialog = map.map(mainDialog);
  nameInput = map.map(nameInput);
  nameError = map.map(nameError);
  skinImage = map.map(skinImage);
  totalKingText = map.map(totalKingText);
  straightWinsText = map.map(straightWinsText);
  unitHistoryButton = map.map(unitHistoryButton);
  onlineBongaro = map.map(onlineBongaro);
  rankbar = map.map(rankbar);
  skinManager = map.map(skinManager);
  // The rows belong to the dialog this one was copied from; kept here, they would be destroyed by
  // this copy's first HistoryUpdate.
  hbs.clear();
}

OnlineBongaro& RankingDialog::Service() { return onlineBongaro ? *onlineBongaro : online_bongaro_on(object()); }

void RankingDialog::fixed_update() {
  if (!skinImage) return;
  std::string sprite = skin_sprite(skinManager, Key::skinid());
  if (!sprite.empty()) skinImage->sprite = std::move(sprite);
}

void RankingDialog::OpenMainDialog() {
  const auto now = engine::utc_now();
  // A missing or unreadable time counts as long past.
  const std::optional<UtcTime> next_ad = read_stored_instant("adTime", Key::adTime());
  // After an ad at 12:00 the stored time is 12:05: opening at 12:03 asks for nothing and leaves it
  // alone, opening at 12:06 asks again and moves it to 12:11.
  if (!next_ad || now > *next_ad) {
    if (displayInterstitial)
      displayInterstitial(0);
    else if (AdManager::main)
      start_routine(AdManager::main->DisplayInterstitial(0));
    Key::SaveAdTime(utc_text(now + kInterstitialGap));
  }
  play_dialog_sound();
  show(mainDialog, true);
  start_routine(UpdateDialog());
}

void RankingDialog::SetName() {
  if (!nameInput) return;
  NameCheck check = check_player_name(nameInput->text(), kNameLimit);
  if (!check.error.empty()) {
    engine::log::warn("名前を保存しません: {}", check.error);
    set_label(nameError, check.error);
    // The kept name stays, in the entry too.
    nameInput->set_text_without_notify(Key::playername());
    return;
  }
  set_label(nameError, "");
  if (check.name != nameInput->text()) nameInput->set_text_without_notify(check.name);
  if (check.name != Key::playername()) Key::SaveName(check.name);
}

engine::Routine RankingDialog::UpdateDialog() {
  if (nameInput) nameInput->set_text_without_notify(Key::playername());
  set_label(nameError, "");
  set_label(totalKingText, "Loading...");
  show(badge_of(straightWinsText), false);
  set_label(straightWinsText, "");

  engine::Routine upload = Service().SetUser();
  co_await upload;

  // Comes after the upload so that the downloaded ranking can include the score just sent.
  if (Rankbar* bar = rankbar ? rankbar : object()->get<Rankbar>()) bar->BarUpdate();
  start_routine(UserUpdateTodayRank(Key::today()));
  start_routine(HistoryUpdate());

  set_label(totalKingText, std::to_string(Key::kingCnt()));
  if (Key::straightwins() > 1) {
    show(badge_of(straightWinsText), true);
    set_label(straightWinsText, std::to_string(Key::straightwins()) + "連勝！");
  }
}

engine::Routine RankingDialog::UserUpdateTodayRank(int today) {
  todayRank = -1;
  // The callback needs no capture because todayRank is static; if it is not called, the rank stays
  // -1.
  engine::Routine query = Service().GetDailyFestivalRank(today, [](int count) { todayRank = count; });
  co_await query;
  engine::log::info("順位{} Day{}", todayRank, today);
}

engine::Routine RankingDialog::HistoryUpdate() {
  for (const auto& row : hbs)
    if (HistoryButton* hb = row.get()) engine::destroy(hb->object());
  hbs.clear();
  if (unitHistoryButton) {
    engine::Object* unit = unitHistoryButton->object();
    // The lowest festival number is 1: on day 3 this makes rows 3, 2 and 1, on day 10 rows 10 down
    // to 4.
    for (int d = 0; d < kHistoryRows && Key::today() - d > 0; ++d) {
      engine::Object* copy = engine::instantiate(*unit, unit->parent());
      auto* hb = copy->get<HistoryButton>();
      hb->num = Key::today() - d;
      copy->set_active(true);
      hbs.emplace_back(hb);
    }
  }
  // Without a co_await or co_return in its body this function would not be a coroutine and would
  // have to build a Routine to return.
  co_await engine::next_frame();
}

}  // namespace bongaro
