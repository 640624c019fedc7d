#pragma once
// Class-wide values of the festival ranking dialog that other components share: the ranking
// service writes and reads the upload snapshot, the history rows read today's rank. The dialog
// component exposes them as its own statics by deriving from this struct.
#include <array>

#include "src/state/key.h"

namespace bongaro {

struct RankingDialogState {
  // The day scores of the history slots as last sent (registration or upload), zeros until the
  // first of them in this run. Rank queries compare against these, never the live day score.
  static inline std::array<int, Key::kHistoryLength> putScore{};
  // The player's rank in today's festival as the dialog last fetched it; -1 while fetching.
  static inline int todayRank = -1;
};

}  // namespace bongaro
