/*
 * Keeps the saved options, the audio player and the dialog's widgets in step. Opening the dialog
 * loads the saved volume into the slider. Each slider change then goes the other way, through
 * SetVolume() to the save and the player. The icons take no part in these events: fixed_update()
 * polls the saved ids.
 */
#include "src/performance/config_manager.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/ui/graphic.h"
#include "engine/ui/slider.h"
#include "src/performance/audio_effect.h"
#include "src/game/title_manager.h"
#include "src/performance/buff_manager.h"
#include "src/performance/skin_manager.h"
#include "src/state/key.h"

namespace bongaro {
namespace {

// An id the table has no icon for (a foreign or damaged save) shows none.
const std::string& icon_at(const std::vector<std::string>* icons, int id) {
  // Static, because the function returns a reference that must outlive the call.
  static const std::string none;
  if (!icons || id < 0 || id >= static_cast<int>(icons->size())) return none;
  return (*icons)[static_cast<std::size_t>(id)];
}

void show_icon(engine::ui::Image* image, const std::string& sprite) {
  // fixed_update() calls this over and over, so the sprite is written only when it differs.
  if (image && image->sprite != sprite) image->sprite = sprite;
}

}  // namespace

void ConfigManager::DialogOpen() {
  if (dialog) dialog->set_active(true);
  if (AudioEffect* audio = AudioEffect::main.get()) audio->PlaySE_BGM(audio->clip(2));
}

void ConfigManager::on_enable() {
  // set_value() can raise the slider's change event and so call SetVolume(). The flag spans just
  // that call and keeps the opening silent, though the volume is still saved and applied.
  isEnable = true;
  if (volume) volume->set_value(static_cast<float>(Key::volumeV2()));
  if (titleManager)
    if (titleManager->buffManager && titleManager->buffManager->lookIcon) titleManager->buffManager->lookIcon->set_active(false);
  isEnable = false;
}

void ConfigManager::on_disable() {
  // The click guard's routine dies with the dialog; a guard left standing would silence the
  // slider for good.
  isSE = false;
}

void ConfigManager::SetVolume() {
  engine::log::info("SetVolume()");
  if (!volume) return;
  // Cuts to a whole step, so 7.9 is saved as 7 and played at 0.7.
  const int v = static_cast<int>(std::trunc(volume->value()));
  Key::SaveVolume(v);
  if (AudioEffect* audio = AudioEffect::main.get())
    audio->SetVolume(static_cast<float>(v) / 10, static_cast<float>(v) / 10);
  if (!isEnable) start_routine(SoundClick());
}

engine::Routine ConfigManager::SoundClick() {
  // Dragging starts this routine at every change. Those that come within kClickGuardSeconds of a
  // click end here, so the clicks do not pile up.
  if (isSE) co_return;
  isSE = true;
  if (AudioEffect* audio = AudioEffect::main.get()) audio->PlaySE(audio->clip(2));
  co_await engine::wait_seconds(kClickGuardSeconds);
  isSE = false;
}

void ConfigManager::fixed_update() {
  show_icon(buttonIcon_instrument, icon_at(icon_sounds, Key::soundid()));
  show_icon(buttonIcon_vfx, icon_at(icon_props, Key::propid()));
  // An unknown skin id falls back to the first skin's icon inside Sprite(), whereas the two tables
  // above go blank.
  if (skinManager) show_icon(buttonIcon_skin, skinManager->Sprite(Key::skinid()));
}

}  // namespace bongaro
