/*
 * Starts the game scene, plays its title sequence and then runs the live game from the fixed step.
 * awake prepares the saved state and the pads, and start launches PlayTitle, which idles on two
 * flags that ButtonStart raises one press at a time. When the title gives way, PlayTitle sets
 * isGameStart, and from then on fixed_update also polls the barrel gauge, the idle timer, the
 * festival calendar and the online timers. Reload reaches the upload through the shared
 * autoUserUpdateTime rather than by a call.
 */
#include "src/game/title_manager.h"

#include <chrono>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/time.h"
#include "engine/platform/device.h"
#include "engine/platform/preference_store.h"
#include "engine/tween/transform_tweens.h"
#include "engine/ui/fade_group.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "engine/ui/ui_tweens.h"
#include "src/performance/buff_manager.h"
#include "src/state/key.h"
#include "src/state/utc_time.h"

namespace bongaro {

std::vector<engine::Object*>& TitleManager::gorillas() {
  static std::vector<engine::Object*> list;
  return list;
}

namespace {

void show(engine::Object* o, bool on) {
  if (o) o->set_active(on);
}
template <class C>
void show(C* c, bool on) {
  if (c) c->object()->set_active(on);
}

}  // namespace

void TitleManager::awake() {
  engine::log::info("TitleManager 起動");
  buffManager = object()->get<BuffManager>();
  show(ad, true);
  engine::device::set_keep_awake(true);
  show(versionDialog, true);
  // The wipe comes before Key::Init and the empty checks below, so those checks see a first run.
  if (isInitData) engine::preferences().delete_all();
  show(uiImage, false);
  show(noticeImage, false);
  show(result, false);

  Key::Init();

  // With no ad time stored yet, the first one is set five minutes ahead of now.
  if (Key::adTime().empty()) Key::SaveAdTime(utc_text(engine::utc_now() + std::chrono::minutes(5)));

  engine::log::info("Key.today {}", Key::today());
  const std::string base = s1();
  engine::log::info("{}", base);
  engine::log::info("UTC {}", base);
  engine::log::info("Key.volumeV2 {}", Key::volumeV2());

  SetUpPerformance();

  if (Key::firstTime().empty()) {
    std::string now = utc_text(engine::utc_now());
    Key::SaveFirstTime(now);
    engine::log::info("firstTime {}", now);
  }
}

void TitleManager::on_enable() {
  engine::log::info("TitleManager OnEnable");
  // The scene's first enable is its return too, but it pays the troop that comes back with the
  // saved state, so it waits for the buff manager's start-up (at start, below).
  if (!startedUp_) return;
  ChangeBackgroundStatus(false);
}

void TitleManager::start() {
  startedUp_ = true;
  if (buffManager) buffManager->StartUp();
  // If the component is not enabled at this point, its next on_enable makes this call instead,
  // since startedUp_ is already set.
  if (object()->active_in_hierarchy() && enabled()) ChangeBackgroundStatus(false);
  start_routine(PlayTitle());
}

engine::Routine TitleManager::PlayTitle() {
  show(countObj, false);
  if (titleImage) {
    // Starts slightly too large and fully transparent, so the tweens after the first press shrink
    // it to 1.0 while it fades in.
    titleImage->object()->transform().local_scale = {1.1f, 1.1f, 1.1f};
    titleImage->alpha = 0;
    show(titleImage, true);
  }
  if (titleImage2) {
    titleImage2->alpha = 0;
    show(titleImage2, true);
  }

  while (!isStartTitle) co_await engine::next_frame();

  PlayClip(2);
  StartTitlePerformance();
  if (titleImage) {
    engine::tween_scale(titleImage->object(), 1.0f, 0.2f).set_ease(engine::Ease::out_bounce);
    engine::ui::tween_fade(titleImage, 1, 0.2f);
  }
  if (titleImage2) engine::ui::tween_fade(titleImage2, 1, 0.2f);

  // As long as the fade-in above, so the music starts when the title is fully visible. A second
  // press during this wait is kept in isStartTitle2 and ends the next loop at once.
  co_await engine::wait_seconds(0.2f);
  StartTitleMusic();

  while (!isStartTitle2) co_await engine::next_frame();

  // Play starts now: the fading title (its full-screen button above all) lets presses through to
  // the pads instead of swallowing them until it is gone.
  if (titleImage) titleImage->blocks_raycasts = false;
  if (titleImage2) titleImage2->blocks_raycasts = false;
  if (titleImage2) engine::ui::tween_fade(titleImage2, 0, 0.5f);
  if (titleImage) {
    // The fade ends half a second later, when either group may be gone, so the callback holds weak
    // references.
    engine::WeakRef<engine::ui::FadeGroup> a(titleImage), b(titleImage2);
    engine::ui::tween_fade(titleImage, 0, 0.5f).on_complete([a, b] {
      if (auto* g = a.get()) g->object()->set_active(false);
      if (auto* g = b.get()) g->object()->set_active(false);
    });
  }
  FadeOutTitleMusic();

  isGameStart = true;
  if (uiImage) {
    show(uiImage, true);
    uiImage->alpha = 0;
    engine::ui::tween_fade(uiImage, 1, 0.3f);
  }
  engine::log::info("げーむかいし");
  if (countObj) {
    show(countObj, true);
    countObj->alpha = 0;
    engine::ui::tween_fade(countObj, 1, 0.3f);
  }
}

// The first press brings the title in and the second starts play; further presses change nothing.
void TitleManager::ButtonStart() {
  if (isStartTitle)
    isStartTitle2 = true;
  else
    isStartTitle = true;
}

// The departure time and the troop's spacing are kept up even while isGameStart is false, as
// during the title and the barrel event.
void TitleManager::fixed_update() {
  KeepDepartureCurrent();
  ZodezersKeepDistance();
  if (!isGameStart) return;

  UpdateTicketIndicator();

  if (barrelButtonGaugeTransform) {
    // The casts matter: a gauge of 500 with a maximum of 2000 gives 0.25, where integer division
    // would give 0 until the gauge is full.
    float fill = static_cast<float>(Key::taru_gauge()) / static_cast<float>(taruGaugeMax());
    barrelButtonGaugeTransform->transform().local_scale = {1, fill, 1};
  }
  if (Key::taru_gauge() >= taruGaugeMax()) {
    // Starts the looping wobble only when none is playing; otherwise each step would begin it
    // again.
    if (!taruSequence || !taruSequence.is_playing()) TaruAnimePlay();
  } else if (taruSequence && taruSequence.is_active() && taruSequence.is_playing()) {
    TaruAnimeStop();
  }

  if (uiImage && uiImage->object()->active_in_hierarchy()) {
    if (time > 20) {
      StartIdlePerformance();
      engine::log::info("20ss");
      time = 0;
    }
    // Idle time grows only while the interface is active, and SetTimeInit puts it back to 0.
    time += engine::time().fixed_delta_time();
  }

  int n = CurrentFestival();
  if (n != Key::today()) {
    start_routine(HoldFestival(Key::today(), n, Key::totalScore()));
  } else if (leavePoint >= 1) {
    start_routine(LeaveDialog());
  }

  start_routine(UserRegister());

  autoUserUpdateTime += engine::time().fixed_delta_time();
  // The timer starts at the full 120 s, so the first live step already passes it. Without a user
  // id it is not reset, and the upload goes out on the first step that finds one.
  if (autoUserUpdateTime > autoUserUpdateTimeInterval) {
    engine::log::info("定期的なユーザー情報の送信と更新");
    if (!Key::userid().empty()) {
      autoUserUpdateTime = 0;
      start_routine(OnlineUserUpdate());
    }
  }
}

engine::Routine TitleManager::OnlineUserUpdate() {
  co_await OnlineSetUser();
  RankbarUpdate();
}

void TitleManager::StartReload() {
  if (reloadButton && reloadButton->interactable) start_routine(Reload());
}

engine::Routine TitleManager::Reload() {
  auto* group = reloadButton->object()->get<engine::ui::FadeGroup>();
  if (group) group->alpha = 0.5f;
  // Makes the upload due, so the next live fixed step sends it; the rest of the routine is the
  // button's 10 s cooldown.
  autoUserUpdateTime = autoUserUpdateTimeInterval;
  reloadButton->interactable = false;
  co_await engine::wait_seconds(10);
  reloadButton->interactable = true;
  if (group) group->alpha = 1;
}

void TitleManager::PushButtonRanking() {
  if (rankingButton && rankingButton->interactable) start_routine(rankingButtonWait());
}

engine::Routine TitleManager::rankingButtonWait() {
  if (rankingIcon) rankingIcon->color = colorNot;
  rankingButton->interactable = false;
  co_await engine::wait_seconds(10);
  rankingButton->interactable = true;
  if (rankingIcon) rankingIcon->color = engine::Color::white();
}

void TitleManager::DialogAllHide() {
  for (engine::Object* d : dialogs) show(d, false);
}

void TitleManager::DialogOpenBuff() {
  show(buffDialog, true);
  PlayClip(2);
}

}  // namespace bongaro
