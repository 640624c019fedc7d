#pragma once
// Rankbar: the ranking bar board, a narrow strip on the game screen with today's ranking around
// the player: the player's row ("#rank YOU") with, normally, four better players above and five
// below, at heights that follow the scores, so rows slide as the day score grows. A baseline row
// stands for score zero and a gap of 500 points or more between neighbours gets one marker row per
// 500 points. The ranking is downloaded now and then; between downloads the strip re-lays itself
// from the live day score.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/routine.h"
#include "src/online/rank_bar_unit.h"
#include "src/online/rankbar_icon.h"

namespace engine {
class Object;
namespace ui {
class RectTransform;
}
}  // namespace engine

namespace bongaro {

class OnlineBongaro;

class Rankbar : public engine::ComponentOf<Rankbar> {
 public:
  // Other players' rows the visible window holds.
  static constexpr int viewnumMax = 9;
  // Row objects made at start-up and after each reset.
  static constexpr int kUnitsAtStart = 30;
  static constexpr int kUnitsAfterClean = 40;

  // --- Scene references ---
  // The strip's root; shown only while ranking data is loaded.
  engine::Object* rankingBar = nullptr;
  // Container of the rows; its height is the strip height of the layout.
  engine::ui::RectTransform* rankParent = nullptr;
  // Hidden template of a row object.
  RankBarUnit* rankBarUnit = nullptr;
  // The ranking service; null: the one on this object.
  OnlineBongaro* onlineBongaro = nullptr;

  // --- State ---
  std::vector<RankBarUnit*> rankBarUnits;
  // In display order after each layout.
  std::vector<std::shared_ptr<RankIcon>> rankicons;
  int countOld = 0;
  float updateCnt = 0;
  // Layout period and length of each row animation, in seconds.
  float updateInterval = 2;
  bool isUpdateFirst = true;
  bool isRankingLoad = false;

  // Today's ranking, best score first, positionally aligned. After a download the player's own
  // entry is taken out of the first three.
  static inline std::vector<int> ranking_orders;
  static inline std::vector<int> ranking_scores;
  static inline std::vector<std::string> ranking_ids;
  static inline std::vector<int> ranking_skins;
  static inline std::vector<std::string> ranking_names;

  void start() override;
  void fixed_update() override;
  void remap(const engine::CloneMap& map) override;

  // Downloads today's ranking and lays the rows out.
  void BarUpdate();
  // Back to empty for a new festival: a fresh pool, no lists, no rows (the baseline included).
  void Clean();
  // The layout around day score `now`; `isFarst` places rows at once instead of animating.
  void UpdateRank2(int now, bool isFarst);
  // Spaces the rows of the window (positions t to b of the order) so that no two labels overlap.
  void SpreadWindow(int t, int b, float height);

 private:
  engine::Routine Download();
  void MakeUnits(int count);
  // The row with `id`; a new one starts at `y`.
  RankIcon& FindOrCreate(const std::string& id, float y, bool* created = nullptr);
  // Stops the row's animation and gives its row object back to the pool.
  static void Release(RankIcon& row);
  void ShowUnits();

  // The steps of a layout.
  // The visible window's ends and the player's row, as places in the display order.
  struct Window {
    int top = 0, bottom = 0, player = 0;
    bool has_player = false;
  };
  static int EntryCount();
  static int ScoreAt(int entry);
  static const std::string& IdAt(int entry);
  void UnmarkRows();
  RankIcon& TakeRow(const std::string& id, int entry, float score, int& key);
  void TakeRowsAbove(int n, int now);
  bool TakeMarkedRows(int e, int gap, int now, int& key);
  void TakeRowsBelow(int n, float height);
  void DropStaleMarkers();
  Window ChooseWindow(const std::string& me) const;
  void PlaceRows(const Window& w, float height);
  void MoveRows(bool at_once);
  void LabelRows(const Window& w);
  void RemoveRowsOutside(float height);
};

}  // namespace bongaro
