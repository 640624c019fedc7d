/*
 * Checks how reachable() reaches its verdict and when it logs one. A forced value wins over
 * everything, then a loopback backend counts as reachable, and only then does the interface probe
 * decide.
 */
#include "engine/platform/network.h"

#include <gtest/gtest.h>

#include "engine/core/log.h"

namespace engine::network {
namespace {

class NetworkTest : public ::testing::Test {
 protected:
  // These settings are global and the probes capture locals of a test, so they must not outlive
  // it.
  void TearDown() override {
    force(std::nullopt);
    set_backend_is_loopback(false);
    set_interface_probe({});
  }
};

TEST_F(NetworkTest, TheReportCombinesOverrideLoopbackBackendAndInterfaces) {
  struct Case {
    std::optional<bool> forced;
    bool loopback_backend;
    bool interface_up;
    bool expected;
  };
  const Case cases[] = {
      {std::nullopt, false, false, false}, {std::nullopt, false, true, true}, {std::nullopt, true, false, true},
      {false, true, true, false},          {true, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "forced " << (c.forced ? (*c.forced ? "on" : "off") : "-") << ", loopback "
                                      << c.loopback_backend << ", interface " << c.interface_up);
    force(c.forced);
    set_backend_is_loopback(c.loopback_backend);
    set_interface_probe([&] { return c.interface_up; });
    EXPECT_EQ(reachable(), c.expected);
  }
}

TEST_F(NetworkTest, ChangesOfTheReportAreLoggedOnce) {
  bool up = true;
  set_interface_probe([&] { return up; });
  // Settles the first report before the capture starts, so only the two later changes are
  // recorded. The repeated call while down adds no line.
  reachable();
  log::Capture capture;
  up = false;
  reachable();
  reachable();
  up = true;
  reachable();
  auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "network: not reachable");
  EXPECT_EQ(lines[1], "network: reachable");
}

}  // namespace
}  // namespace engine::network
