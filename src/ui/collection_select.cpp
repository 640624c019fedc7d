/*
 * Builds one button per item from a template and keeps locks, highlight and selection in step with
 * what the derived screen reports. Waking builds the copies, each enable refreshes the badges, and
 * opening the dialog highlights the stored selection. A press goes through SelectButton, which
 * either saves the new selection or makes the badge hop. An index into buttons is the item's id
 * throughout.
 */
#include "src/ui/collection_select.h"

#include <string>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/weak_ref.h"
#include "engine/tween/tween_manager.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "engine/ui/ui_tweens.h"
#include "src/performance/audio_effect.h"
#include "src/state/int_list.h"

namespace bongaro {
namespace {

constexpr float kHopHeight = 20;
constexpr int kHops = 3;
constexpr float kHopSeconds = 0.6f;

engine::ui::Image* highlight_of(engine::ui::Button* button) {
  return button ? button->object()->get<engine::ui::Image>() : nullptr;
}

}  // namespace

void CollectionSelect::awake() { BuildButtons(); }

void CollectionSelect::on_enable() { RefreshLocks(); }

void CollectionSelect::BuildButtons() {
  // A second call would append another set of copies and break the match between index and id.
  if (!buttons.empty()) return;
  if (!buttonObj) {
    engine::log::warn("{}: no item button to copy; the screen stays empty", object()->name());
    return;
  }
  engine::Object* tmpl = buttonObj->object();
  const int count = ItemCount();
  // The listeners hold a weak reference, so a press after this component is gone does nothing.
  engine::WeakRef<CollectionSelect> self(this);
  for (int i = 0; i < count; ++i) {
    engine::Object* copy = engine::instantiate(*tmpl, tmpl->parent());
    copy->set_name(tmpl->name() + std::to_string(i));
    auto* button = copy->get<engine::ui::Button>();
    // A copy without a Button is stored as null too, or the ids of all later items would shift by
    // one.
    buttons.push_back(button);
    if (!button) continue;
    button->add_listener([self, i] {
      if (CollectionSelect* s = self.get()) s->SelectButton(i);
    });
    // Copies are shown even when the template itself is kept inactive.
    copy->set_active(true);
    if (auto* image = highlight_of(button)) image->set_enabled(false);
    if (engine::Object* icon = copy->find("Box/Icon"))
      if (auto* image = icon->get<engine::ui::Image>()) image->sprite = ItemIcon(i);
  }
}

// Item 0 needs no entry in the list: with only 2 listed, 0 and 2 are open and 1 is locked.
bool CollectionSelect::IsUnlocked(int id) const { return id == 0 || Unlocked().contains(id); }

engine::Object* CollectionSelect::Lock(int id) const {
  if (id < 0 || id >= static_cast<int>(buttons.size())) return nullptr;
  engine::ui::Button* button = buttons[static_cast<std::size_t>(id)];
  return button ? button->object()->find("Lock") : nullptr;
}

// Badges follow the unlock list only when this runs, on each enable, and it needs the buttons that
// awake built.
void CollectionSelect::RefreshLocks() {
  for (int i = 0; i < static_cast<int>(buttons.size()); ++i)
    if (engine::Object* lock = Lock(i)) lock->set_active(!IsUnlocked(i));
}

void CollectionSelect::Highlight(int id) {
  // Clearing every button first leaves at most one lit, whichever was selected before.
  for (engine::ui::Button* button : buttons)
    if (auto* image = highlight_of(button)) image->set_enabled(false);
  // A stored id the screen has no item for (a foreign or damaged save) highlights nothing.
  if (id < 0 || id >= static_cast<int>(buttons.size())) {
    engine::log::warn("{}: no item {} to highlight", object()->name(), id);
    return;
  }
  if (auto* image = highlight_of(buttons[static_cast<std::size_t>(id)])) image->set_enabled(true);
}

void CollectionSelect::OpenDialog() {
  if (AudioEffect* audio = AudioEffect::main.get()) audio->PlaySE_BGM(audio->clip(2));
  if (dialog) dialog->set_active(true);
  Highlight(SelectedId());
}

void CollectionSelect::SelectButton(int id) {
  if (id < 0 || id >= static_cast<int>(buttons.size())) {
    engine::log::warn("{}: no item {}", object()->name(), id);
    return;
  }
  Preview(id);
  if (!IsUnlocked(id)) {
    engine::Object* lock = Lock(id);
    auto* rect = lock ? lock->get<engine::ui::RectTransform>() : nullptr;
    if (!rect) return;
    // From its resting place, whatever an earlier hop left: presses in a row never move it away.
    engine::kill_tweens_of(rect);
    // Set only after the kill, since a hop still running could overwrite the position.
    rect->anchored_position = {kLockX, kLockY};
    engine::ui::tween_anchor_jump(rect, {kLockX, kLockY}, kHopHeight, kHops, kHopSeconds, false)
        .set_ease(engine::Ease::linear);
    return;
  }
  SaveSelectedId(id);
  // Reads the selection back instead of using id, so the highlight shows what the player state
  // holds.
  Highlight(SelectedId());
}

}  // namespace bongaro
