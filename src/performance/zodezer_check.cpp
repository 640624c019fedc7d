/*
 * Runs the quiz as a loop of turns. Enabling resets the count and deals the first turn, and each
 * right touch either deals the next or, on the last, pays and switches the object off. Switching
 * it on again starts from the full count.
 */
#include "src/performance/zodezer_check.h"

#include <string>

#include "engine/core/object.h"
#include "engine/core/random.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "src/game/title_manager.h"

namespace bongaro {
namespace {

// Each button holds one copy of every face, named "look0" .. "look3", and shows one of them.
std::string look_name(int faceIndex) { return "look" + std::to_string(faceIndex); }

}  // namespace

void ZodezerCheck::on_enable() {
  nokori = kTurns;
  FaceUpdate();
}

void ZodezerCheck::remap(const engine::CloneMap& map) {
  for (engine::Object*& f : face) f = map.map(f);
  for (engine::ui::Button*& b : buttons) b = map.map(b);
  nokoriText = map.map(nokoriText);
}

void ZodezerCheck::FaceUpdate() {
  if (nokoriText) nokoriText->text = "残り" + std::to_string(nokori) + "回";
  answer = engine::random().range(0, kButtonCount);
  // Only the answer button gets face 0; the others draw from 1 to 3 and may repeat. `face` needs
  // four entries, or a button given a missing index shows no face.
  for (int k = 0; k < kButtonCount; ++k) ShowFace(k, k == answer ? 0 : engine::random().range(1, 4));
}

void ZodezerCheck::OnTouch(int num) {
  if (num != answer) return;
  // Right touches at 5, 4, 3 and 2 turns left deal a new turn; the fifth, at 1, pays kGift and
  // closes.
  if (nokori == 1) {
    if (titleManager) titleManager->GiftPoint(kGift);
    object()->set_active(false);
    return;
  }
  --nokori;
  FaceUpdate();
}

int ZodezerCheck::ShownFace(int k) const {
  if (k < 0 || k >= kButtonCount) return -1;
  return shown_[static_cast<std::size_t>(k)];
}

void ZodezerCheck::ShowFace(int k, int faceIndex) {
  // Recorded before the button is checked, so ShownFace() answers even for a missing button. `k`
  // must already be within 0-8.
  shown_[static_cast<std::size_t>(k)] = faceIndex;
  if (k >= static_cast<int>(buttons.size()) || !buttons[static_cast<std::size_t>(k)]) return;
  engine::Object* button = buttons[static_cast<std::size_t>(k)]->object();
  for (int j = 0; j < static_cast<int>(face.size()); ++j) {
    std::string name = look_name(j);
    // Looking the copy up by name means each face is instantiated once per button; later turns
    // only toggle which one is active.
    engine::Object* look = button->find(name);
    if (!look) {
      if (!face[static_cast<std::size_t>(j)]) continue;
      look = engine::instantiate(*face[static_cast<std::size_t>(j)], button);
      look->set_name(name);
    }
    look->set_active(j == faceIndex);
  }
}

}  // namespace bongaro
