/*
 * Fills one festival row from shared player state and opens the ranking list for it. Each fixed
 * step rewrites the titles, then chooses the rank display from the slot Key gives for num: a past
 * festival shows the rank stored there, today's shows RankingDialog::todayRank. A press runs from
 * the listener bound in awake to OpenDialog, which hands num to RankingDialog2.
 */
#include "src/online/history_button.h"

#include "engine/core/clone_map.h"
#include "engine/core/object.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "src/online/ranking_dialog.h"
#include "src/online/ranking_dialog2.h"
#include "src/online/ranking_dialog_support.h"
#include "src/game/festival_calendar.h"
#include "src/online/ranking_dialog_texts.h"
#include "src/state/key.h"

namespace bongaro {

std::string HistoryButton::GetOrdinalNumber(int n) { return ordinal_number(n); }

void HistoryButton::awake() {
  if (auto* button = object()->get<engine::ui::Button>()) {
    // The listener holds a weak reference, so a press after the row is gone does nothing.
    engine::WeakRef<HistoryButton> self(this);
    button->add_listener([self] {
      if (auto* row = self.get()) row->OpenDialog();
    });
  }
}

// Every pointer field goes through the clone map; a new one needs its own line here, while num is
// plain data.
void HistoryButton::remap(const engine::CloneMap& map) {
  numText_eng = map.map(numText_eng);
  numText = map.map(numText);
  rankText = map.map(rankText);
  scoreText = map.map(scoreText);
  dialog = map.map(dialog);
  absence = map.map(absence);
}

void HistoryButton::fixed_update() {
  set_label(numText_eng, festival_title_eng(num));
  set_label(numText, festival_title(num));

  engine::Object* rank_object = rankText ? rankText->object() : nullptr;
  const int slot = Key::GetDaysIndex(num);
  // Start from the ranked look, since an earlier step may have hidden the rank and shown the
  // absence mark.
  show(rank_object, true);
  show(absence, false);
  // This must return before the cast below: a negative slot would become a huge index.
  if (slot < 0) {
    show(absence, true);
    show(rank_object, false);
    set_label(scoreText, "0");
    return;
  }
  const auto at = static_cast<std::size_t>(slot);
  const bool today = num == Key::today();
  const int rank = Key::historyRanks()[at];
  // Stored ranks double as states: 0 is loading, -1 an error, -2 no rank. A real rank of 3 shows
  // as "#3".
  if (rank == 0) {
    set_label(rankText, "Loading... ");
  } else if (rank == -1) {
    set_label(rankText, "エラー / Error");
  } else if (rank == -2) {
    show(rank_object, false);
    show(absence, true);
  } else if (!today) {
    set_label(rankText, "#" + std::to_string(rank));
  }
  // Runs after the stored states, so for today this text replaces the loading or error text set
  // above.
  if (today) {
    if (RankingDialog::todayRank == -1) {
      set_label(rankText, "Loading...");
    } else {
      // A count of 0 means the record has not reached today's ranking yet; it shows as first.
      if (RankingDialog::todayRank == 0) RankingDialog::todayRank = 1;
      set_label(rankText, "#" + std::to_string(RankingDialog::todayRank));
    }
  }
  set_label(scoreText, std::to_string(today ? Key::dailyScore() : Key::historyScores()[at]));
}

void HistoryButton::OpenDialog() {
  // The cooldown and the sound come before the dialog check, so a row without a dialog still
  // reacts to a press.
  if (auto* button = object()->get<engine::ui::Button>())
    start_routine(button_cooldown(engine::WeakRef<engine::ui::Button>(button), kCooldown));
  play_dialog_sound();
  if (!dialog) return;
  show(dialog, true);
  if (auto* list = dialog->get<RankingDialog2>()) list->start_routine(list->DialogUpdate(num));
}

}  // namespace bongaro
