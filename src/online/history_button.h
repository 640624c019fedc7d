#pragma once
// HistoryButton: one row of the seven-festival history in the ranking dialog, with the festival's
// titles, the player's rank and score. Its texts follow the player state on every fixed step, so
// ranks settled later show up without reopening. Pressing it opens that festival's ranking list.
#include <string>

#include "engine/core/component.h"

namespace engine {
class Object;
namespace ui {
class Label;
}
}  // namespace engine

namespace bongaro {

class HistoryButton : public engine::ComponentOf<HistoryButton> {
 public:
  // Seconds the row's button ignores presses after one.
  static constexpr float kCooldown = 5;

  int num = 0;
  engine::ui::Label* numText_eng = nullptr;
  engine::ui::Label* numText = nullptr;
  engine::ui::Label* rankText = nullptr;
  engine::ui::Label* scoreText = nullptr;
  // The ranking list dialog (carries RankingDialog2).
  engine::Object* dialog = nullptr;
  // Shown when the player has no rank for the festival.
  engine::Object* absence = nullptr;

  static std::string GetOrdinalNumber(int num);

  void fixed_update() override;
  // Binds the button on the same object to OpenDialog (rows are copies of a hidden template, so
  // each copy binds its own).
  void awake() override;
  void remap(const engine::CloneMap& map) override;

  // Bound to the row's button.
  void OpenDialog();
};

}  // namespace bongaro
