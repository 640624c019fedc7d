// TitleManager: the barrel gauge, the full barrel's wobble, the barrel event and its prize, and the
// offer to fill the gauge by watching an ad.
#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/tween/sequence.h"
#include "engine/tween/transform_tweens.h"
#include "engine/ui/fade_group.h"
#include "engine/ui/ui_tweens.h"
#include "engine/world/animator.h"
#include "engine/world/camera.h"
#include "engine/world/particle_system.h"
#include "src/ads/ad_manager.h"
#include "src/ads/ads_barrel_dialog.h"
#include "src/game/title_manager.h"
#include "src/performance/bongaro_manager.h"
#include "src/performance/bongaro_support.h"
#include "src/performance/buff_manager.h"
#include "src/state/key.h"

namespace bongaro {
namespace {

constexpr float kMinGauge = 100;       // the maximum with nothing collected and a curve at 0
constexpr float kFadeSeconds = 0.3f;   // the interface fading out and back
constexpr float kTurnSeconds = 0.2f;   // the gorilla and the camera turning
constexpr float kDropHeight = 10;      // the barrel falls from this far above its place
constexpr float kRestHeight = 0.451f;  // where it lands
constexpr float kShakeSeconds = 0.4f;
constexpr float kShakeStrength = 0.2f;
constexpr int kShakeVibrato = 20;
constexpr float kShakeRandomness = 90;
constexpr int kClipDialog = 2;
constexpr int kClipBreak = 3;

void show(engine::Object* o, bool on) {
  if (o) o->set_active(on);
}

void fade(engine::ui::FadeGroup* group, float alpha) {
  if (group) engine::ui::tween_fade(group, alpha, kFadeSeconds);
}

void shake(engine::Object* camera) {
  if (camera) engine::tween_shake_position(camera, kShakeSeconds, kShakeStrength, kShakeVibrato, kShakeRandomness, true);
}

void play(engine::world::ParticleSystem* effect) {
  if (effect) effect->play();
}

// A copy of a template at the template's place in the world, at the top of the scene.
engine::Object* copy_in_place(engine::Object* tmpl) {
  engine::Object* copy = engine::instantiate(*tmpl, nullptr);
  copy->transform().set_position(tmpl->transform().position());
  copy->transform().set_rotation(tmpl->transform().rotation());
  copy->set_active(true);
  return copy;
}

}  // namespace

// With no buff manager or no items left, the maximum is the flat needPointOther. Otherwise it
// follows the share of items collected through taru_curve: a curve value of 0.5 with needPointMax
// at 2000 gives 100 + 1900 * 0.5 = 1050. Clamping the curve keeps the result between kMinGauge and
// needPointMax, and the divisor is at least 1, so an empty item list cannot divide by zero.
int TitleManager::taruGaugeMax() const {
  if (!buffManager || buffManager->GetBarrelItemLeft() == 0) return static_cast<int>(needPointOther);
  const float share = static_cast<float>(buffManager->GetBarrelItemCount()) /
                      static_cast<float>(std::max(buffManager->barrelItemTotal, 1));
  const float c = std::clamp(taru_curve.evaluate(share), 0.0f, 1.0f);
  return static_cast<int>(kMinGauge + (needPointMax - kMinGauge) * c);
}

// Points beyond the maximum are dropped: 1950 plus 100 with a maximum of 2000 saves 2000.
void TitleManager::TaruGaugeAdd(int add) {
  Key::SaveTaruGauge(std::clamp(Key::taru_gauge() + add, 0, taruGaugeMax()));
}

// Builds one cycle of 3.2 s, two stretches and then a swing from side to side, and loops it
// without end. The handle goes to taruSequence, which fixed_update checks to start or stop the
// wobble.
void TitleManager::TaruAnimePlay() {
  if (!taruButtonIcon) return;
  engine::Object* icon = taruButtonIcon;
  auto squash = [icon](engine::Sequence& s) {
    s.append(engine::tween_scale_y(icon, 1.2f, 0.1f).set_ease(engine::Ease::out_cubic))
        .append(engine::tween_scale_y(icon, 1.0f, 0.1f).set_ease(engine::Ease::in_cubic));
  };
  auto turn = [icon](float degrees, float seconds) { return engine::tween_local_rotate(icon, {0, 0, degrees}, seconds); };
  engine::Sequence s = engine::make_sequence(icon);
  s.append_interval(0.5f);
  squash(s);
  s.append_interval(0.2f);
  squash(s);
  s.append_interval(0.5f);
  // The middle swings cover 20 degrees in 0.4 s and the outer ones 10 degrees in 0.2 s, so the
  // average speed stays the same. Ending at 0 lets the loop restart without a jump.
  s.append(turn(10, 0.2f))
      .append(turn(-10, 0.4f).set_ease(engine::Ease::in_out_sine))
      .append(turn(10, 0.4f).set_ease(engine::Ease::in_out_sine))
      .append(turn(-10, 0.4f).set_ease(engine::Ease::in_out_sine))
      .append(turn(0, 0.2f).set_ease(engine::Ease::in_sine));
  s.set_loops(-1, engine::LoopType::restart);
  taruSequence = s;
}

void TitleManager::TaruAnimeStop() {
  taruSequence.kill(false);
  if (!taruButtonIcon) return;
  // The sequence can be cut off in the middle of a stretch or swing, so the icon is put back to
  // its resting pose by hand.
  taruButtonIcon->transform().local_scale = {1, 1, 1};
  taruButtonIcon->transform().local_rotation = engine::Quat{};
}

void TitleManager::EventTaru() {
  if (Key::taru_gauge() >= taruGaugeMax()) {
    start_routine(EventTaruStart());
    return;
  }
  PlayClip(kClipDialog);
  show(adsBarrel, true);
}

void TitleManager::OnBarrelMaxAds() {
  show(adsBarrel, false);
  AdManager* ads = AdManager::main.get();
  if (!ads) {
    engine::log::warn("広告がありません");
    return;
  }
  // The ad controller outlives this scene: the reward must not reach a manager that has gone.
  engine::WeakRef<TitleManager> self(this);
  ads->houshu = [self] {
    TitleManager* t = self.get();
    if (!t) return;
    // Adding a whole maximum fills the gauge whatever it held, because TaruGaugeAdd clamps: 300
    // plus 2000 is saved as 2000.
    t->TaruGaugeAdd(t->taruGaugeMax());
    if (t->adsBarrelDialog) t->adsBarrelDialog->SetTime();
  };
  start_routine(ads->ShowReward(0));
}

// Runs the event as a timed script, where each wait lets the tweens or animation before it play
// out. It leaves the play paused with the result dialog open; OnCloseBuff is its counterpart and
// gives back the controls, the interface and the camera.
engine::Routine TitleManager::EventTaruStart() {
  engine::world::Camera* main_camera = engine::world::Camera::main();
  engine::Object* camera = main_camera ? main_camera->object() : nullptr;
  engine::world::Animator* lead = bongaro ? bongaro->animator : nullptr;
  engine::Object* gorilla = lead ? lead->object() : nullptr;

  // 1. The play pauses.
  show(keyboard, false);
  // The gauge is spent before the first wait, so another press of the barrel button during the
  // event does not find it full.
  Key::SaveTaruGauge(0);
  // Counts barrels smashed once no items are left; a raised distributeFlag starts the count over
  // at 0. The check comes before this barrel's draw, so the barrel that yields the last item is
  // not counted.
  if (buffManager && buffManager->GetBarrelItemLeft() == 0) {
    if (Key::distributeFlag() == 1) {
      Key::SaveDistributeCnt(0);
      Key::SaveDistributeFlag(0);
    } else {
      Key::SaveDistributeCnt(Key::distributeCnt() + 1);
    }
  }
  // Fading changes only the alpha over 0.3 s, so presses are cut off separately and at once.
  if (buttons) buttons->blocks_raycasts = false;
  fade(buttons, 0);
  // Holds back the live part of fixed_update, including the festival and leave dialogs, until
  // OnCloseBuff.
  isGameStart = false;
  if (bongaro) bongaro->isNotUpdate = true;
  fade(rankingbar, 0);
  fade(buffsGroup, 0);
  fade(countObj, 0);
  if (gorilla) engine::tween_rotate(gorilla, {0, 170, 0}, kTurnSeconds);
  if (camera) {
    // Kept in a member because OnCloseBuff needs the x and z angles to turn the camera back.
    cameradeg = camera->transform().local_euler_angles();
    engine::tween_local_rotate(camera, {cameradeg.x, 3.4f, cameradeg.z}, kTurnSeconds);
  }
  PlayClip(kClipDialog);
  co_await engine::wait_seconds(0.2f);

  // 2. The barrel drops in front of the gorilla.
  engine::WeakRef<engine::Object> taru;
  if (taruObj) {
    engine::Object* copy = copy_in_place(taruObj);
    // Lifted by kDropHeight first, so that the tween to kRestHeight shows as a fall; x and z stay
    // those of the template.
    copy->transform().set_position(copy->transform().position() + engine::Vec3{0, kDropHeight, 0});
    engine::tween_move_y(copy, kRestHeight, 0.2f);
    taru = copy;
  }
  co_await engine::wait_seconds(0.2f);

  // 3. It lands.
  play(taruDust);
  shake(camera);
  co_await engine::wait_seconds(0.7f);

  // 4-5. The smash.
  if (lead) {
    lead->set_speed(1.5f);
    lead->set_bool("isAttacking", true);
  }
  // The flag stays up for one fixed step and is then lowered, so that it asks for a single smash.
  co_await engine::next_fixed_step();
  if (lead) lead->set_bool("isAttacking", false);
  co_await engine::wait_seconds(0.5f);

  // 6. It breaks.
  if (engine::Object* o = taru.get()) o->set_active(false);
  play(buffEffect);
  if (taruBreakObj) copy_in_place(taruBreakObj);
  play(taruDust);
  shake(camera);
  PlayClip(kClipBreak);
  co_await engine::wait_seconds(0.5f);

  // 7. The prize.
  if (bongaro && bongaro->animator) bongaro->animator->set_speed(1);
  if (buffManager) {
    const int left = buffManager->GetBarrelItemLeft();
    // The draw has three outcomes: -1 is passed on as it is, -2 calls for a second draw from
    // GetRandomBarrelOthers, and another id is used directly. The dialog is filled in here, before
    // it is shown in step 8.
    int id = buffManager->GetRandomBarrel();
    if (id == -1) {
      buffManager->UpdateBarrelDialog(-1, false);
      buffManager->GetBarrel(-1, false, false);
    } else if (id == -2) {
      id = buffManager->GetRandomBarrelOthers();
      buffManager->UpdateBarrelDialog(id, true);
      buffManager->GetBarrel(id, false, true);
    } else {
      buffManager->UpdateBarrelDialog(id, false);
      buffManager->GetBarrel(id, true, false);
    }
    // True only for the barrel that empties the stock: 1 left before and 0 after gives true, while
    // 0 before and 0 after gives false. OnCloseBuff reads it later.
    allUnlock = left > 0 && buffManager->GetBarrelItemLeft() == 0;
  }
  co_await engine::wait_seconds(0.5f);

  // 8. The result; the play stays paused until it is closed.
  show(buffDialog2, true);
  if (bongaro && bongaro->animator)
    BongaroSupport::of(*bongaro->animator->object(), bongaro).Play3(bongaro->animator, false, true, false);
}

void TitleManager::OnCloseBuff() {
  isGameStart = true;
  show(buffDialog2, false);
  if (bongaro) bongaro->isNotUpdate = false;
  if (buttons) buttons->blocks_raycasts = true;
  fade(buttons, 1);
  fade(rankingbar, 1);
  if (bongaro && bongaro->animator) engine::tween_rotate(bongaro->animator->object(), {0, 180, 0}, kTurnSeconds);
  // Takes x and z from the angles saved by EventTaruStart, while y goes to 0.
  if (engine::world::Camera* camera = engine::world::Camera::main())
    engine::tween_local_rotate(camera->object(), {cameradeg.x, 0, cameradeg.z}, kTurnSeconds);
  fade(countObj, 1);
  fade(buffsGroup, 1);
  show(keyboard, true);
  // Cleared as it is used, so the out-of-stock dialog opens once, after the result dialog has
  // gone.
  if (allUnlock) {
    allUnlock = false;
    PlayClip(kClipDialog);
    show(outofstockDialog, true);
  }
}

// Waits first for the dialog to open and then for it to close. Without the first loop, a call made
// before the dialog appears would credit the points at once. A dialog that is null or destroyed
// counts as not shown.
engine::Routine TitleManager::GetBarrelPoints(int point) {
  engine::WeakRef<engine::Object> dialog(buffDialog2);
  auto shown = [dialog] {
    engine::Object* o = dialog.get();
    return o && o->active_self();
  };
  while (!shown()) co_await engine::next_frame();
  while (shown()) co_await engine::next_frame();
  co_await engine::wait_seconds(0.2f);
  AddPointEffect(point, false);
}

}  // namespace bongaro
