#include "engine/platform/http_delivery.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace engine::http::delivery {
namespace {

// In order, only what was ready before the poll began, past a callback that throws; what a
// callback queues meanwhile stays for the next poll.
TEST(HttpDelivery, CallsBackWhatWasReadyInOrderPastAThrowingCallback) {
  std::deque<Ready> ready;
  std::vector<RequestId> called;
  std::uint64_t next = 1;
  auto add = [&](RequestId id, Callback cb) { ready.push_back({next++, id, Response{}, std::move(cb)}); };
  auto note = [&](const Response&, RequestId id) { called.push_back(id); };
  add(1, [&](const Response& r) { note(r, 1); });
  add(2, [&](const Response& r) {
    note(r, 2);
    throw std::runtime_error("the caller's fault");
  });
  add(3, nullptr);
  add(4, [&](const Response& r) {
    note(r, 4);
    add(5, [&](const Response& again) { note(again, 5); });
  });
  add(6, [&](const Response& r) {
    note(r, 6);
    throw 42;  // not even an exception
  });
  add(7, [&](const Response& r) { note(r, 7); });

  deliver_ready(ready, next);
  EXPECT_EQ(called, (std::vector<RequestId>{1, 2, 4, 6, 7}));
  ASSERT_EQ(ready.size(), 1u);
  EXPECT_EQ(ready.front().id, 5u);

  deliver_ready(ready, next);
  EXPECT_EQ(called.back(), 5u);
  EXPECT_TRUE(ready.empty());
}

}  // namespace
}  // namespace engine::http::delivery
