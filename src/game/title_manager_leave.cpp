// TitleManager: leaving and coming back. A departure records its moment, flushes the player's data
// and uploads the record; a return on the same festival day turns the time away into points, shown
// in the earnings dialog once the game is playing and credited when the player closes it. While the
// game is here the departure follows the clock, so a crash counts as leaving at its moment.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <fmt/format.h>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/time.h"
#include "engine/platform/preference_store.h"
#include "engine/ui/fade_group.h"
#include "engine/ui/graphic.h"
#include "src/ads/ad_manager.h"
#include "src/game/title_manager.h"
#include "src/performance/buff_manager.h"
#include "src/state/key.h"
#include "src/state/utc_time.h"

namespace bongaro {
namespace {

// Each full 20 s away earns one point per gorilla, the lead counting as three.
constexpr std::int64_t kSecondsPerBeat = 20;
constexpr std::int64_t kLeadShare = 3;
constexpr float kCloseDelay = 1.0f;
constexpr float kCreditDelay = 0.2f;

const char* bool_text(bool b) { return b ? "True" : "False"; }

void show(engine::Object* o, bool on) {
  if (o) o->set_active(on);
}
template <class C>
void show(C* c, bool on) {
  if (c) c->object()->set_active(on);
}

// A span of time as [-][d.]hh:mm:ss.
std::string span_text(std::chrono::duration<double> span) {
  const bool negative = span.count() < 0;
  auto whole = static_cast<std::int64_t>(std::abs(span.count()));
  const std::int64_t days = whole / 86400, h = whole / 3600 % 24, m = whole / 60 % 60, s = whole % 60;
  std::string text = negative ? "-" : "";
  if (days > 0) text += std::to_string(days) + ".";
  return text + fmt::format("{:02}:{:02}:{:02}", h, m, s);
}

}  // namespace

void TitleManager::on_application_pause(bool paused) {
  engine::log::info("OnApplicationPause {}", bool_text(paused));
  ChangeBackgroundStatus(paused);
}

void TitleManager::on_disable() {
  engine::log::info("TitleManager OnDisable");
  AdManager::isLeave = false;
  ChangeBackgroundStatus(true);
}

void TitleManager::ChangeBackgroundStatus(bool isBackground) {
  engine::log::info("ChangeBackgroundStatus {} {}", bool_text(isBackground), bool_text(_isBackground));
  if (isBackground == _isBackground) return;
  engine::log::info("Ad isLeave {}", bool_text(AdManager::isLeave));
  if (!isBackground) {
    if (!AdManager::isLeave) {
      engine::log::info("アプリがバックグラウンドから復帰");
      GameReturn();
    }
    AdManager::isLeave = false;
  } else if (!AdManager::isLeave) {
    engine::log::info("<color=red>バックグラウンド行った</color>");
    GameLeave();
  }
  _isBackground = isBackground;
}

void TitleManager::GameLeave() {
  Key::SavePauseTime(utc_text(engine::utc_now()));
  if (!engine::preferences().flush()) engine::log::error("GameLeave: the player's data could not be saved");
  engine::log::info("GameLeave save");
  // A scene being switched off cannot run the upload; the next start uploads at its first step.
  if (object()->active_in_hierarchy()) start_routine(OnlineSetUser());
}

void TitleManager::KeepDepartureCurrent() {
  // Away (or not yet back at a start), the recorded departure stands. The text changes once a
  // second; the autosave puts it on disk within 3 s.
  if (_isBackground) return;
  std::string now = utc_text(engine::utc_now());
  if (now != Key::pauseTime()) Key::SavePauseTime(std::move(now));
}

void TitleManager::GameReturn() {
  engine::log::info("GameReturn {}", Key::pauseTime());
  if (Key::pauseTime().empty()) return;  // no departure recorded yet

  if (CurrentFestival() != Key::today()) {
    // The day changed while away: the rollover runs instead and uploads right after it.
    autoUserUpdateTime = autoUserUpdateTimeInterval;
    leavePoint = 0;
    engine::log::info("leavePoint=0");
    return;
  }
  // A damaged record (logged) counts as no departure.
  const auto paused = read_stored_instant("pauseTime", Key::pauseTime());
  if (!paused) return;

  const std::chrono::duration<double> away = engine::utc_now() - *paused;
  engine::log::info("再開　放置時間 {}", span_text(away));
  // Away for two minutes or more, the next step of play uploads; a clock set back postpones it.
  autoUserUpdateTime += static_cast<float>(away.count());

  const int troop = GetG();
  // Worked out wide and kept in range: a stored instant far from now must not overflow.
  const double seconds = std::trunc(away.count());
  const double beats = std::trunc(seconds / static_cast<double>(kSecondsPerBeat));
  const double points = beats * static_cast<double>(troop + kLeadShare);
  constexpr double kMax = std::numeric_limits<int>::max(), kMin = std::numeric_limits<int>::min();
  leavePoint = static_cast<int>(points > kMax ? kMax : points < kMin ? kMin : points);
  engine::log::info("ゴリラ達のボンガロ数 {} {}", leavePoint, troop);

  if (buffManager) buffManager->SleepGift(static_cast<float>(away.count()));

  const std::string n = std::to_string(leavePoint);
  if (leaveText) leaveText->text = "祭の放置時間にゴリラは" + n + "点\nボンガロで稼ぎました！";
  if (leaveText_eng) leaveText_eng->text = "Earned " + n + " points while leaving the app alone!";
  if (!isBackgroundBonus) leavePoint = 0;
}

engine::Routine TitleManager::LeaveDialog() {
  DialogAllHide();
  PlayClip(2);
  show(leaveClose, false);
  show(leaveImage, true);
  const int gift = leavePoint;
  leavePoint = 0;
  co_await engine::wait_seconds(kCloseDelay);

  show(leaveClose, true);
  while (leaveImage && leaveImage->object()->active_self()) co_await engine::end_of_frame();
  co_await engine::wait_seconds(kCreditDelay);

  AddPointEffect(gift, true);
}

}  // namespace bongaro
