#pragma once
// RankingDialog: the player's ranking page. It shows the player's name (editable), the selected
// skin, the champion count, the straight-wins streak from 2 on, and the last seven festivals with
// today's live rank. Opening it uploads the player record first, so everything shown comes from
// fresh data; at most one interstitial is asked for every 5 minutes of openings.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/routine.h"
#include "engine/core/weak_ref.h"
#include "src/online/ranking_dialog_state.h"

namespace engine {
class Object;
namespace ui {
class Image;
class InputField;
class Label;
}  // namespace ui
}  // namespace engine

namespace bongaro {

class HistoryButton;
class OnlineBongaro;
class Rankbar;
class SkinManager;

class RankingDialog : public engine::ComponentOf<RankingDialog>, public RankingDialogState {
 public:
  // Most characters a player name may have.
  static constexpr int kNameLimit = 16;

  // --- Scene references ---
  engine::Object* mainDialog = nullptr;
  engine::ui::InputField* nameInput = nullptr;
  // Says why a typed name was refused; empty otherwise.
  engine::ui::Label* nameError = nullptr;
  engine::ui::Image* skinImage = nullptr;
  engine::ui::Label* totalKingText = nullptr;
  // Sits in a badge, the object two levels above it, shown for a streak of 2 or more.
  engine::ui::Label* straightWinsText = nullptr;
  // Hidden template of a history row.
  HistoryButton* unitHistoryButton = nullptr;
  // Null: the ranking service, the bar board and the skins on this object / of the scene.
  OnlineBongaro* onlineBongaro = nullptr;
  Rankbar* rankbar = nullptr;
  SkinManager* skinManager = nullptr;
  // How an interstitial is asked for; empty: the ad controller's DisplayInterstitial(n), run on
  // this dialog's object.
  std::function<void(int)> displayInterstitial;

  // The history rows shown now, newest festival first.
  std::vector<engine::WeakRef<HistoryButton>> hbs;

  RankingDialog();
  void fixed_update() override;
  void remap(const engine::CloneMap& map) override;

  // Bound to the ranking button of the game screen.
  void OpenMainDialog();
  // Bound to the end of the name entry: keeps the typed name as the player name; the backend gets
  // it with the next upload. An empty name is refused and the entry shows the kept one again.
  void SetName();

  engine::Routine UpdateDialog();
  engine::Routine UserUpdateTodayRank(int today);
  engine::Routine HistoryUpdate();

 private:
  OnlineBongaro& Service();
};

}  // namespace bongaro
