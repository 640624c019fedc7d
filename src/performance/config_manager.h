#pragma once
// The options dialog: a volume slider whose step (0-10) is saved at once and applied to the audio
// player, with a click while it moves, and three buttons showing the icons of the selected
// instrument sound, skin and visual effect. It lives on the dialog's object, so its enable call
// runs at every opening.
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/routine.h"

namespace engine {
class Object;
namespace ui {
class Image;
class Slider;
}  // namespace ui
}  // namespace engine

namespace bongaro {

class SkinManager;
class TitleManager;

class ConfigManager : public engine::ComponentOf<ConfigManager> {
 public:
  static constexpr float kClickGuardSeconds = 0.2f;

  // --- Scene data ---
  engine::ui::Slider* volume = nullptr;  // whole steps 0..10; its value-changed event calls SetVolume
  engine::Object* dialog = nullptr;
  engine::ui::Image* buttonIcon_instrument = nullptr;
  engine::ui::Image* buttonIcon_skin = nullptr;
  engine::ui::Image* buttonIcon_vfx = nullptr;
  TitleManager* titleManager = nullptr;
  SkinManager* skinManager = nullptr;
  // The buff manager's icon tables, by instrument sound id and by visual-effect id.
  const std::vector<std::string>* icon_sounds = nullptr;
  const std::vector<std::string>* icon_props = nullptr;

  // --- State ---
  bool isEnable = false;  // the dialog is being filled as it opens: the slider does not click
  bool isSE = false;      // a click sounded less than 0.2 s ago

  // Opens the dialog (bound to its control).
  void DialogOpen();
  // The slider's value-changed event.
  void SetVolume();

  void on_enable() override;
  void on_disable() override;
  void fixed_update() override;

 private:
  engine::Routine SoundClick();
};

}  // namespace bongaro
