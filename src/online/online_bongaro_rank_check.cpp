// The seven-day rank check that follows every upload.
#include "engine/core/log.h"
#include "engine/core/routine.h"
#include "engine/core/weak_ref.h"
#include "src/online/online_bongaro.h"
#include "src/online/online_bongaro_log.h"
#include "src/state/key.h"

namespace bongaro {
namespace {

namespace text = online::log_text;

int day_in(int slot) { return Key::historyDays()[static_cast<std::size_t>(slot)]; }
int rank_in(int slot) { return Key::historyRanks()[static_cast<std::size_t>(slot)]; }
// 0: a fresh slot; -1: its last query failed. Anything else is settled.
bool unsettled(int rank) { return rank == 0 || rank == -1; }

}  // namespace

engine::Routine OnlineBongaro::RankCheck(int today, int yesterdayIndex) {
  engine::WeakRef<OnlineBongaro> self(this);
  bool isYesterday = false;
  engine::log::info("{}", text::kRankCheck);

  for (int i = 0; i < Key::kHistoryLength; ++i) {
    const int n = day_in(i);
    // Today's festival is still running; so is a newer one a rollover may have started while
    // this check waited.
    if (n == today || n == Key::today()) continue;

    // The app was not opened on yesterday's festival day: the slot still holds an older one.
    // Yesterday is taken from the `today` this check was started for, so a rollover during
    // the check cannot make it overwrite the slot of the festival that just ended.
    if (i == yesterdayIndex && today != n + 1) {
      isYesterday = true;
      Key::SaveAddHistory(0, -2, today - 1);
      engine::log::info("{}", text::kRepair);
    }
    engine::log::info("{}{} index={}", text::kFestival, n, i);
    if (!unsettled(rank_in(i))) continue;

    int rank = -1;
    engine::Routine query = GetDailyFestivalRank(n, [&rank](int count) { rank = count; });
    const bool ok = co_await query;
    if (!self) co_return;

    // Another check may have settled the slot meanwhile, or a rollover given it to a new
    // festival; either way this answer no longer belongs to it.
    if (unsettled(rank_in(i)) && day_in(i) == n) {
      if (ok) {
        if (rank == 0) rank = -2;
        if (rank == 1) Key::SaveKingCnt(Key::kingCnt() + 1);
        Key::SaveRank(rank, i);
        if (i == yesterdayIndex) isYesterday = true;
      } else if (i != yesterdayIndex) {
        Key::SaveRank(-1, i);
      }
      // A failed query of yesterday's slot says nothing about yesterday, so it leaves the streak
      // alone; the next check asks again.
    }
    co_await engine::next_frame();
    if (!self) co_return;
  }

  if (!isYesterday) co_return;
  if (rank_in(yesterdayIndex) == 1) {
    if (Key::GetDaysIndex(today - 2) == -1) Key::SaveStraightwins(0);
    Key::SaveStraightwins(Key::straightwins() + 1);
  } else {
    Key::SaveStraightwins(0);
  }
}

}  // namespace bongaro
