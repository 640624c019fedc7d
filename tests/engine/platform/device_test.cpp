/*
 * Checks that the app version starts non-empty, and that empty text or text with spaces or line
 * breaks is refused, keeping the last good value.
 */
#include "engine/platform/device.h"

#include <gtest/gtest.h>

namespace engine::device {
namespace {

TEST(DeviceTest, TheAppVersionIsNeverEmptyOrMalformed) {
  ASSERT_FALSE(app_version().empty());
  EXPECT_TRUE(set_app_version("1.0.1"));
  for (const char* bad : {"", " ", "1.0.1\n", "1.0.1\r", "1.0 1"}) {
    SCOPED_TRACE(::testing::Message() << '"' << bad << '"');
    EXPECT_FALSE(set_app_version(bad));
    EXPECT_EQ(app_version(), "1.0.1");
  }
}

}  // namespace
}  // namespace engine::device
