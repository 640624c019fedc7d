#include "src/scenes/keyboard_scene.h"

#include "engine/core/object.h"
#include "engine/core/weak_ref.h"
#include "engine/ui/fade_group.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "src/game/keyboard_play.h"
#include "src/game/title_manager.h"
#include "src/performance/config_manager.h"
#include "src/performance/bongaro_manager.h"
#include "src/performance/keyboard.h"
#include "src/scenes/ui_builder.h"

namespace bongaro::scenes {

void build_keyboard_play(GameScene& g) {
  TitleManager& t = *g.title;
  auto& play = g.manager->add<KeyboardPlay>();
  play.bongaro = t.bongaro;
  play.dialogs = g.dialogs;
  if (t.titleImage2)
    if (engine::Object* b = t.titleImage2->object()->find("titleButton")) play.titleButton = b->get<engine::ui::Button>();
  // Esc with no dialog open brings up the options, as on most desktop games.
  if (engine::Object* options = g.dialogs->find("configDialog"))
    if (ConfigManager* config = options->get<ConfigManager>()) {
      engine::WeakRef<ConfigManager> c(config);
      play.onEscapeWithoutDialog = [c] {
        if (ConfigManager* m = c.get()) m->DialogOpen();
      };
    }

  // The key's name in the pad's upper left corner, shown once a keyboard is used; every pad
  // copies it from the template.
  if (t.bongaro && t.bongaro->keybord) {
    engine::ui::Label* hint = label(t.bongaro->keybord->object(), KeyboardPlay::kHintName,
                                    Place::at({0, 1}, {22, -20}, {36, 32}), "", 24, engine::Color::white());
    hint->outline = true;
    hint->bold = true;
    hint->object()->set_active(false);
  }
}

}  // namespace bongaro::scenes
