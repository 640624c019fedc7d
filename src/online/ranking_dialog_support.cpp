/*
 * Helpers for the ranking dialogs that check their pointers and weak references before use, so a
 * caller may pass on what it failed to find.
 */
#include "src/online/ranking_dialog_support.h"

#include <utility>

#include "engine/core/object.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "src/performance/audio_effect.h"
#include "src/performance/skin_manager.h"

namespace bongaro {

void play_dialog_sound() {
  if (AudioEffect* audio = AudioEffect::main.get()) audio->PlaySE_BGM(audio->clip(2));
}

engine::Routine button_cooldown(engine::WeakRef<engine::ui::Button> button, float seconds) {
  if (auto* b = button.get()) b->interactable = false;
  // The button can be destroyed during the wait, so the reference is resolved again afterwards
  // instead of reusing the earlier pointer.
  co_await engine::wait_seconds(seconds);
  if (auto* b = button.get()) b->interactable = true;
}

std::string skin_sprite(const SkinManager* skins, int id) {
  if (!skins) skins = SkinManager::main();
  if (!skins) return {};
  return skins->Sprite(id);
}

engine::Object* badge_of(const engine::ui::Label* label) {
  if (!label) return nullptr;
  engine::Object* up = label->object()->parent();
  return up ? up->parent() : nullptr;
}

void show(engine::Object* object, bool on) {
  // Calls with the state the object already has are dropped before they reach set_active.
  if (object && object->active_self() != on) object->set_active(on);
}

void set_label(engine::ui::Label* label, std::string text) {
  if (label) label->text = std::move(text);
}

}  // namespace bongaro
