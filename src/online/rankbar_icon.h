#pragma once
// One logical row of the ranking bar board: a player above or below, a gap marker, the player's own
// row or the baseline at score zero. Rows are records; pooled row objects draw them.
#include <string>

#include "engine/core/weak_ref.h"
#include "engine/tween/tween.h"

namespace bongaro {

class RankBarUnit;

struct RankIcon {
  std::string ranktext;
  // Record id of the player; markers use the id, "_" and the marker number; the baseline "zero".
  std::string id;
  // Current and target vertical position: 0 is the strip's top edge, -height its bottom edge.
  float y = 0;
  float ynext = 0;
  bool isKill = false;
  bool isInside = true;
  // Position of the row's player in the shared ranking lists.
  int index = 0;
  // Marker number; 0 for a player's own row.
  int splitNum = 0;
  float score = 0;
  bool isSplit = false;
  engine::Tween tween;
  engine::WeakRef<RankBarUnit> unit;
  float sort = 0;
};

}  // namespace bongaro
