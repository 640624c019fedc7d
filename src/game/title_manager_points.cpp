// TitleManager: points other than chest beats.
#include <string>

#include "engine/core/object.h"
#include "engine/tween/tween.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_tweens.h"
#include "src/game/title_manager.h"
#include "src/state/key.h"

namespace bongaro {

namespace {

constexpr float kFloatSeconds = 1.3f;
constexpr float kFloatTop = 40;  // anchored y where a floating label ends up
constexpr float kFadeDelay = 0.65f;
constexpr float kFadeSeconds = 0.65f;
constexpr float kFloatLifetime = 1.4f;
constexpr float kGiftCreditDelay = 0.6f;
constexpr float kGiftFadeSeconds = 0.6f;

std::string plus(int points) { return "+" + std::to_string(points); }

}  // namespace

void TitleManager::AddPointEffect(int point, bool isTaruAdd) {
  Key::SaveDailyScore(Key::dailyScoreF() + static_cast<float>(point));

  if (addPointText) {
    // Each credit floats its own copy, so quick credits do not fight over one label.
    engine::Object* copy = engine::instantiate(*addPointText->object(), addPointText->object()->parent());
    engine::destroy(copy, kFloatLifetime);
    auto* text = copy->get<engine::ui::Label>();
    text->color = engine::Color::white();
    text->text = plus(point);
    copy->set_active(true);
    if (auto* rect = copy->get<engine::ui::RectTransform>())
      engine::ui::tween_anchor_pos_y(rect, kFloatTop, kFloatSeconds);
    engine::ui::tween_fade(text, 0, kFadeSeconds).set_delay(kFadeDelay);
  }

  if (isTaruAdd) TaruGaugeAdd(point);
}

void TitleManager::GiftPoint(int giftpoint) { start_routine(StartGiftPoint(giftpoint)); }

engine::Routine TitleManager::StartGiftPoint(int giftpoint) {
  engine::WeakRef<engine::ui::Label> label(addPointText);
  if (auto* l = label.get()) {
    l->color = engine::Color::white();
    l->text = plus(giftpoint);
    l->object()->set_active(true);
  }
  co_await engine::wait_seconds(kGiftCreditDelay);

  // Formed with the whole-point score: a fraction the accumulator carried is dropped.
  Key::SaveDailyScore(static_cast<float>(giftpoint + Key::dailyScore()));
  if (auto* l = label.get()) engine::ui::tween_fade(l, 0, kGiftFadeSeconds);
  co_await engine::wait_seconds(kGiftFadeSeconds);

  if (auto* l = label.get()) l->object()->set_active(false);
}

}  // namespace bongaro
