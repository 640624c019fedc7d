#pragma once
// RankingDialog2: the ranking list of one festival, opened from a history row: one row per player
// of the festival's 500 best (place, skin picture, score, name), with an optional privacy mask
// over the other players' names. Opening it uploads the player record first.
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/routine.h"
#include "engine/core/weak_ref.h"

namespace engine {
class Object;
namespace ui {
class Label;
class Toggle;
}  // namespace ui
}  // namespace engine

namespace bongaro {

class OnlineBongaro;
class Rankbar;
class SkinManager;

class RankingDialog2 : public engine::ComponentOf<RankingDialog2> {
 public:
  // --- Scene references ---
  Rankbar* rankbar = nullptr;
  engine::Object* loading = nullptr;
  engine::Object* mainPlane = nullptr;
  engine::ui::Label* titleText = nullptr;
  engine::ui::Label* titleText_eng = nullptr;
  // Hidden template of a list row: children "Icon/face", "Order", "Count", "Name"; carries a
  // RankingUserButton.
  engine::Object* buttonUnit = nullptr;
  // Null: the scene's.
  SkinManager* skinManager = nullptr;
  OnlineBongaro* onlineBongaro = nullptr;
  engine::ui::Toggle* mask = nullptr;

  // The list rows shown now, in place order.
  std::vector<engine::WeakRef<engine::Object>> skinButtons;
  int num = 0;

  // This dialog's own copy of the festival's ranking, separate from the bar board's.
  static inline std::vector<int> ranking_orders;
  static inline std::vector<int> ranking_scores;
  static inline std::vector<std::string> ranking_ids;
  static inline std::vector<int> ranking_skins;
  static inline std::vector<std::string> ranking_names;

  static std::string GetOrdinalNumber(int num);

  void remap(const engine::CloneMap& map) override;

  // Fills the list for festival `_num`; the dialog shows its loading indicator until the list
  // has arrived (and keeps showing it when the download fails).
  engine::Routine DialogUpdate(int _num);
  // Applies the mask toggle to the names; bound to the toggle's change.
  void OnMask();

 private:
  void Fill();
  int fill_ = 0;  // numbers the fills, so only the latest one shows its answer
};

}  // namespace bongaro
