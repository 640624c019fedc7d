/*
 * Ties a row's button to a handler that starts the cooldown, plays the dialog sound and opens the
 * profile for the row's id.
 */
#include "src/online/ranking_user_button.h"

#include "engine/core/clone_map.h"
#include "engine/core/object.h"
#include "engine/ui/selectable.h"
#include "src/online/profile_dialog.h"
#include "src/online/ranking_dialog_support.h"

namespace bongaro {

void RankingUserButton::awake() {
  if (auto* button = object()->get<engine::ui::Button>()) {
    // The listener holds the row weakly, so a press that arrives after the row is gone does
    // nothing.
    engine::WeakRef<RankingUserButton> self(this);
    button->add_listener([self] {
      if (auto* row = self.get()) row->OpenDialog();
    });
  }
}

void RankingUserButton::remap(const engine::CloneMap& map) { dialog = map.map(dialog); }

void RankingUserButton::OpenDialog() {
  if (auto* button = object()->get<engine::ui::Button>())
    start_routine(button_cooldown(engine::WeakRef<engine::ui::Button>(button), kCooldown));
  play_dialog_sound();
  if (!dialog) return;
  if (auto* profile = dialog->get<ProfileDialog>()) profile->OpenDialog(id);
}

}  // namespace bongaro
