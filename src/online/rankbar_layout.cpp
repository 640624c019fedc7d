// The ranking bar board's layout: which rows take part, their order, the visible window and the
// heights that follow the scores.
#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/tween/value_tween.h"
#include "engine/ui/rect_transform.h"
#include "src/online/rankbar.h"
#include "src/state/key.h"

namespace bongaro {
namespace {

constexpr int kMarkerStep = 500;
// Entries looked at on each side of the player.
constexpr int kSideEntries = 10;
constexpr const char* kBaselineId = "zero";
// How far below the strip a row that left the list slides before it goes.
constexpr float kLeaveBelow = 60;
// Rows closer than this would print their labels over each other.
constexpr float kRowGap = 26;

// Whole canvas units toward zero; a position that is not a number stays where the row is.
float whole_units(double value, float fallback) {
  if (!std::isfinite(value)) return fallback;
  return static_cast<float>(std::trunc(std::clamp(value, -1.0e7, 1.0e7)));
}

}  // namespace

RankIcon& Rankbar::FindOrCreate(const std::string& id, float y, bool* created) {
  for (const auto& row : rankicons)
    if (row->id == id) {
      if (created) *created = false;
      return *row;
    }
  auto row = std::make_shared<RankIcon>();
  row->id = id;
  row->y = y;
  rankicons.push_back(row);
  if (created) *created = true;
  return *row;
}

void Rankbar::SpreadWindow(int t, int b, float height) {
  // Close scores put labels on top of each other ("#3 #4 #5" in one place): the rows of the window
  // keep their order and at least a label's height between them, within the strip. The baseline
  // has no label and takes no room; a row that left the ranking slides out as before.
  std::vector<RankIcon*> shown;
  for (int i = t; i <= b && i < static_cast<int>(rankicons.size()); ++i)
    if (RankIcon* row = rankicons[static_cast<std::size_t>(i)].get(); row->isInside && row->id != kBaselineId)
      shown.push_back(row);
  if (shown.size() < 2 || kRowGap * static_cast<float>(shown.size() - 1) > height) return;
  for (std::size_t i = 1; i < shown.size(); ++i)
    shown[i]->ynext = std::min(shown[i]->ynext, shown[i - 1]->ynext - kRowGap);
  shown.back()->ynext = std::max(shown.back()->ynext, -height);
  for (std::size_t i = shown.size() - 1; i-- > 0;)
    shown[i]->ynext = std::max(shown[i]->ynext, shown[i + 1]->ynext + kRowGap);
}

int Rankbar::EntryCount() { return static_cast<int>(std::min(ranking_scores.size(), ranking_ids.size())); }
int Rankbar::ScoreAt(int entry) { return ranking_scores[static_cast<std::size_t>(entry)]; }
const std::string& Rankbar::IdAt(int entry) { return ranking_ids[static_cast<std::size_t>(entry)]; }

void Rankbar::UpdateRank2(int now, bool isFarst) {
  if (!isRankingLoad) return;
  const float height = rankParent ? rankParent->rect().height : 0;

  UnmarkRows();
  // The player ranks below every entry with at least the player's score.
  const int count = EntryCount();
  int n = 0;
  while (n < count && ScoreAt(n) >= now) ++n;
  TakeRowsAbove(n, now);
  const std::string& me = Key::userid();
  if (!me.empty()) {
    RankIcon& row = FindOrCreate(me, 0);
    row.index = n;
    row.sort = -1;
    row.isInside = true;
    row.score = static_cast<float>(Key::dailyScore());
  }
  TakeRowsBelow(n, height);
  DropStaleMarkers();
  std::stable_sort(rankicons.begin(), rankicons.end(),
                   [](const std::shared_ptr<RankIcon>& a, const std::shared_ptr<RankIcon>& b) { return a->sort > b->sort; });
  if (rankicons.empty()) return;

  const Window window = ChooseWindow(me);
  PlaceRows(window, height);
  SpreadWindow(window.top, window.bottom, height);
  MoveRows(isFarst);
  LabelRows(window);
  RemoveRowsOutside(height);
}

void Rankbar::UnmarkRows() {
  for (const auto& row : rankicons) {
    row->isInside = false;
    row->sort = -100;
  }
  for (const auto& row : rankicons) row->isSplit = false;
}

RankIcon& Rankbar::TakeRow(const std::string& id, int entry, float score, int& key) {
  RankIcon& row = FindOrCreate(id, 0);
  row.score = score;
  row.isInside = true;
  row.sort = static_cast<float>(key);
  row.index = entry;
  ++key;
  return row;
}

// Rows above, nearest first, with markers in gaps of 500 points or more; at most one more than the
// window holds.
void Rankbar::TakeRowsAbove(int n, int now) {
  int key = 0;
  for (int i = 0; i < kSideEntries && i < n && key <= viewnumMax; ++i) {
    const int e = n - 1 - i;
    const int base = i == 0 ? now : ScoreAt(e + 1);
    const int gap = ScoreAt(e) - base;
    if (gap < kMarkerStep) {
      TakeRow(IdAt(e), e, static_cast<float>(ScoreAt(e)), key);
      continue;
    }
    if (!TakeMarkedRows(e, gap, now, key)) break;
  }
}

// The entry's row and, below it, one marker per full 500 points of the gap under it, lowest
// first. False once the rows above are full.
bool Rankbar::TakeMarkedRows(int e, int gap, int now, int& key) {
  int m = gap / kMarkerStep;
  if (gap % kMarkerStep == 0) --m;
  for (int l = m; l >= 0; --l) {
    const int o = ScoreAt(e) - kMarkerStep * l;
    if (o < now) continue;
    const std::string id = l > 0 ? IdAt(e) + "_" + std::to_string(l) : IdAt(e);
    RankIcon& row = TakeRow(id, e, static_cast<float>(o), key);
    // Only the rows below the entry are markers; l = 0 is the entry's own row.
    if (l > 0) {
      row.isSplit = true;
      row.splitNum = l;
    }
    if (key > viewnumMax) return false;
  }
  return true;
}

// Rows below always order after the rows above, with or without the player's row between; the
// baseline orders last.
void Rankbar::TakeRowsBelow(int n, float height) {
  const int count = EntryCount();
  int key = -2;
  for (int j = 0; j < kSideEntries && n + j < count; ++j) {
    const int e = n + j;
    RankIcon& row = FindOrCreate(IdAt(e), -height);
    row.score = static_cast<float>(ScoreAt(e));
    row.isInside = true;
    row.sort = static_cast<float>(key);
    row.index = e;
    --key;
  }
  for (const auto& row : rankicons)
    if (row->id == kBaselineId) {
      row->sort = static_cast<float>(key);
      break;
    }
}

// Markers that this layout did not renew go at once.
void Rankbar::DropStaleMarkers() {
  std::erase_if(rankicons, [](const std::shared_ptr<RankIcon>& row) {
    if (row->isSplit || row->splitNum <= 0) return false;
    Release(*row);
    return true;
  });
}

Rankbar::Window Rankbar::ChooseWindow(const std::string& me) const {
  const int rows = static_cast<int>(rankicons.size());
  auto row_at = [&](int i) -> const RankIcon& { return *rankicons[static_cast<std::size_t>(i)]; };
  Window w;
  if (!me.empty())
    for (int i = 0; i < rows; ++i)
      if (row_at(i).id == me) {
        w.player = i;
        w.has_player = true;
        break;
      }
  const float own = static_cast<float>(Key::dailyScore());
  int d = 0, c = 0;
  for (int i = 0; i < rows; ++i) {
    if (w.has_player && i == w.player) continue;
    if (row_at(i).score < own)
      ++d;
    else
      ++c;
  }
  // Nine other rows in view: four above and five below when both sides have enough.
  if (d >= 6 && c >= 5) {
    c = 4;
    d = 5;
  } else if (d <= 5 && c >= 5) {
    c = viewnumMax - d;
  } else if (c <= 4 && d >= 6) {
    d = viewnumMax - c;
  }
  w.top = std::clamp(w.player - c, 0, rows - 1);
  w.bottom = std::clamp(w.player + d, 0, rows - 1);
  return w;
}

void Rankbar::PlaceRows(const Window& w, float height) {
  const int rows = static_cast<int>(rankicons.size());
  auto row_at = [&](int i) -> RankIcon& { return *rankicons[static_cast<std::size_t>(i)]; };
  const int t = w.top, b = w.bottom;
  const double st = row_at(t).score;
  const double sb = row_at(b).score;
  // Row b lands on the bottom edge, row t on the top edge; every place in the order adds g, so
  // rows of equal score never overlap.
  double g = (st - sb) / 24.0;
  if (g == 0) g = height / 24.0;
  const double denominator = g * (b - t) + (st - sb);
  const double k = denominator != 0 ? height / denominator : 1.0;
  const double base = sb + g * (rows - 1 - b);
  for (int i = 0; i < rows; ++i) {
    RankIcon& row = row_at(i);
    row.ynext = whole_units(k * (row.score - base + g * (rows - 1 - i)) - height, row.y);
    // A player who left the list keeps a score inside the window's range; without this the row
    // would stay in the strip for the rest of the day. It slides out at the bottom instead.
    if (!row.isInside && row.id != kBaselineId && row.ynext >= -height && row.ynext <= 0)
      row.ynext = -height - kLeaveBelow;
  }
}

void Rankbar::MoveRows(bool at_once) {
  for (const auto& row : rankicons) {
    row->tween.kill();
    if (at_once) {
      row->y = row->ynext;
      continue;
    }
    std::weak_ptr<RankIcon> weak = row;
    row->tween = engine::tween_float(
                     object(),
                     [weak] {
                       auto r = weak.lock();
                       return r ? r->y : 0.0f;
                     },
                     [weak](float v) {
                       if (auto r = weak.lock()) r->y = v;
                     },
                     row->ynext, updateInterval)
                     .set_key(row.get());
    engine::log::debug("移動 {} {}", row->id, row->ynext);
  }
}

void Rankbar::LabelRows(const Window& w) {
  const int rows = static_cast<int>(rankicons.size());
  for (int i = 0; i < rows; ++i) {
    RankIcon& row = *rankicons[static_cast<std::size_t>(i)];
    if (row.id == kBaselineId) {
      row.ranktext.clear();
      row.isInside = true;
      continue;
    }
    const std::string rank = "#" + std::to_string(row.index + 1);
    if (w.has_player && i == w.player) {
      row.ranktext = rank + " YOU";
    } else if (w.has_player && i > w.player) {
      // The player's own entry was taken out of the lists.
      row.ranktext = "#" + std::to_string(row.index + 2);
    } else {
      row.ranktext = row.isSplit ? rank + "'" + std::to_string(row.splitNum) : rank;
    }
  }
}

// Rows that left the ranking go once they are outside the strip.
void Rankbar::RemoveRowsOutside(float height) {
  bool removed = false;
  for (const auto& row : rankicons)
    if (!row->isInside && (row->y > 0 || row->y < -height)) {
      row->isKill = true;
      engine::log::info("範囲外 {}", row->id);
    }
  std::erase_if(rankicons, [&removed](const std::shared_ptr<RankIcon>& row) {
    if (!row->isKill) return false;
    engine::log::info("削除 {} {}", row->score, row->id);
    row->ranktext.clear();
    Release(*row);
    removed = true;
    return true;
  });
  if (removed) engine::log::info("kill complete");
}

}  // namespace bongaro
