#pragma once
// Small pieces the ranking dialogs share: the dialog sound, the press cooldown of a row's button,
// the skin picture of a skin number and showing or hiding what may be missing from a scene.
#include <string>

#include "engine/core/routine.h"
#include "engine/core/weak_ref.h"

namespace engine {
class Object;
namespace ui {
class Button;
class Label;
}  // namespace ui
}  // namespace engine

namespace bongaro {

class SkinManager;

// Clip 2 of the audio player, when there is one.
void play_dialog_sound();
// Makes `button` non-interactive for `seconds`, whatever the press started.
engine::Routine button_cooldown(engine::WeakRef<engine::ui::Button> button, float seconds);
// The picture of skin `id`: from `skins`, else the scene's SkinManager; skin 0's for a number
// outside the list; empty when there is no skin list at all.
std::string skin_sprite(const SkinManager* skins, int id);
// The badge a streak label sits in: the object two levels above it (null when there is none).
engine::Object* badge_of(const engine::ui::Label* label);

void show(engine::Object* object, bool on);
void set_label(engine::ui::Label* label, std::string text);

}  // namespace bongaro
