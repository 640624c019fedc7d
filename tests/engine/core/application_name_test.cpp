/*
 * Tries names on set_application_name and checks both its answer and the name left in use
 * afterwards.
 */
#include "engine/core/application_name.h"

#include <gtest/gtest.h>

#include <string>

namespace engine {
namespace {

TEST(ApplicationName, TakesOnlyNamesThatCanNameAFolder) {
  struct Case {
    std::string name;
    bool taken;
  };
  // Length 64 is the last one taken and 65 the first refused. The explicit count of 5 keeps the
  // zero byte inside the last string.
  const Case cases[] = {
      {"somegame", true},       {"Some-Game_2.beta", true}, {std::string(64, 'a'), true},
      {"", false},              {".hidden", false},         {"..", false},
      {"a/b", false},           {"../up", false},           {"with space", false},
      {"ゲーム", false},        {std::string(65, 'a'), false}, {std::string("nul\0x", 5), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(set_application_name("before"));
    EXPECT_EQ(set_application_name(c.name), c.taken);
    EXPECT_EQ(application_name(), c.taken ? c.name : "before") << "a refused name leaves the one in use";
  }
  // The name outlives this test, so the default is put back for others.
  set_application_name(kDefaultApplicationName);
}

}  // namespace
}  // namespace engine
