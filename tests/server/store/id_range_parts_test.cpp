// Scanning an id range in parts: every id in exactly one part, failures reaching the caller,
// and a thread that will not start costing no part of the scan.

#include "server/store/id_range_parts.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <stdexcept>
#include <system_error>

namespace server {
namespace {

// How often each id was scanned, and by which parts.
struct Visits {
  std::map<std::int64_t, int> times;
  std::map<std::size_t, int> parts;
  std::mutex mutex;

  std::function<void(std::size_t, std::int64_t, std::int64_t)> scanner() {
    return [this](std::size_t part, std::int64_t first, std::int64_t last) {
      std::lock_guard lock(mutex);
      ++parts[part];
      for (auto id = first; id <= last; ++id) ++times[id];
    };
  }
  void expect_each_once(std::int64_t low, std::int64_t high) {
    ASSERT_EQ(times.size(), static_cast<std::size_t>(high - low + 1));
    for (auto id = low; id <= high; ++id) EXPECT_EQ(times[id], 1) << "id " << id;
  }
};

// Starts threads until the n-th call, which fails as a system out of threads does.
ThreadStarter failing_at(int n, int& calls) {
  return [n, &calls](std::function<void()> run) {
    if (++calls == n) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    return std::thread(std::move(run));
  };
}

TEST(IdRangeParts, CoverTheRangeOnce) {
  struct Case {
    std::int64_t low, high;
    std::size_t parts;
  };
  for (const auto& c : {Case{1, 1, 1}, Case{1, 100, 4}, Case{7, 9, 8}, Case{-5, 1000003, 16}, Case{3, 40, 0}}) {
    SCOPED_TRACE(testing::Message() << c.low << ".." << c.high << " in " << c.parts);
    Visits v;
    scan_id_range_in_parts(c.low, c.high, c.parts, v.scanner());
    v.expect_each_once(c.low, c.high);
    for (const auto& [part, times] : v.parts) EXPECT_EQ(times, 1) << "part " << part;
    EXPECT_EQ(v.parts.size(), std::max<std::size_t>(c.parts, 1));
  }
}

TEST(IdRangeParts, AnEmptyRangeScansNothing) {
  Visits v;
  scan_id_range_in_parts(0, -1, 4, v.scanner());
  EXPECT_TRUE(v.parts.empty());
}

TEST(IdRangeParts, AThreadThatWillNotStartLeavesItsPartsToTheCaller) {
  for (const int failing_call : {1, 3}) {
    SCOPED_TRACE(failing_call);
    int calls = 0;
    Visits v;
    scan_id_range_in_parts(1, 1000, 6, v.scanner(), failing_at(failing_call, calls));
    v.expect_each_once(1, 1000);
    EXPECT_EQ(v.parts.size(), 6u);
  }
}

TEST(IdRangeParts, APartsFailureReachesTheCallerAfterTheOthersEnd) {
  for (const int failing_call : {0, 2}) {  // 0: every thread starts
    SCOPED_TRACE(failing_call);
    int calls = 0;
    Visits v;
    const auto scan = v.scanner();
    EXPECT_THROW(scan_id_range_in_parts(
                     1, 400, 4,
                     [&](std::size_t part, std::int64_t first, std::int64_t last) {
                       if (part == 2) throw std::runtime_error("part 2 failed");
                       scan(part, first, last);
                     },
                     failing_at(failing_call, calls)),
                 std::runtime_error);
    EXPECT_EQ(v.parts.size(), 3u);  // the others all ran to their end
    EXPECT_EQ(v.times.size(), 300u);
  }
}

}  // namespace
}  // namespace server
