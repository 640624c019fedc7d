/*
 * Checks where the data folder, the cache folder and the preferences file end up, and with which
 * permissions the folders are made. The environment, the folder overrides and the application name
 * belong to the whole process, so a scoped helper and the fixture's teardown put them back. The
 * paths the tests create lie below the fixture's temporary folder.
 */
#include "engine/platform/folders.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <optional>
#include <string>

#include "engine/core/application_name.h"
#include "tests/support/temp_dir.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Sets or unsets one environment variable for a scope and restores it at the end. It isn't
// copyable, since a copy would restore the variable a second time.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // Copied before the change, because setenv and unsetenv may invalidate the pointer getenv
    // gave.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~ScopedEnv() {
    // An empty optional means the variable was not set, which differs from one set to an empty
    // value.
    if (old_) setenv(name_.c_str(), old_->c_str(), 1);
    else unsetenv(name_.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Gives the permission bits, or 0 if stat fails, which matches neither 0700 nor 0750.
unsigned mode_of(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return 0;
  return st.st_mode & 0777;
}

class FoldersTest : public ::testing::Test {
 protected:
  void TearDown() override {
    set_data_dir({});
    set_cache_dir({});
    set_application_name(kDefaultApplicationName);
  }
  bongaro::testing::TempDir tmp_;
};

TEST_F(FoldersTest, DefaultsFollowTheXdgVariablesAndTheHomeFolder) {
  ScopedEnv home("HOME", tmp_.path().c_str());
  // The folders carry the name the application gave.
  ASSERT_TRUE(set_application_name("somegame"));
  // Named strings, because the cases keep their c_str() pointers until the loop ends.
  const std::string xdg_data = (tmp_.path() / "xdg-data").string();
  const std::string xdg_cache = (tmp_.path() / "xdg-cache").string();
  struct Case {
    const char* name;
    const char* data_home;
    const char* cache_home;
    fs::path data;
    fs::path cache;
  };
  const Case cases[] = {
      {"unset", nullptr, nullptr, tmp_.path() / ".local/share/somegame", tmp_.path() / ".cache/somegame"},
      {"absolute", xdg_data.c_str(), xdg_cache.c_str(), fs::path(xdg_data) / "somegame", fs::path(xdg_cache) / "somegame"},
      {"relative values are ignored", "rel/data", "rel/cache", tmp_.path() / ".local/share/somegame",
       tmp_.path() / ".cache/somegame"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv data("XDG_DATA_HOME", c.data_home);
    ScopedEnv cache("XDG_CACHE_HOME", c.cache_home);
    EXPECT_EQ(data_dir(), c.data);
    EXPECT_EQ(cache_dir(), c.cache);
    EXPECT_TRUE(fs::is_directory(c.data));
    EXPECT_TRUE(fs::is_directory(c.cache));
    EXPECT_EQ(preferences_path(), c.data / "preferences.sqlite3");
  }
  // A relative value taken as it stands would have made this folder in the working directory.
  EXPECT_FALSE(fs::exists("rel"));
}

TEST_F(FoldersTest, AGivenDataFolderIsCreatedOwnerOnlyAndHoldsTheCache) {
  const fs::path given = tmp_.path() / "a" / "b";
  set_data_dir(given);
  EXPECT_EQ(data_dir(), given);
  // The parent made on the way gets the same permissions as the folder asked for.
  EXPECT_EQ(mode_of(tmp_.path() / "a"), 0700u);
  EXPECT_EQ(mode_of(given), 0700u);
  EXPECT_EQ(cache_dir(), given / "cache");
  EXPECT_EQ(mode_of(given / "cache"), 0700u);

  // A folder that already exists keeps its permissions: it may be shared on purpose.
  fs::permissions(tmp_.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  set_data_dir(tmp_.path());
  EXPECT_EQ(data_dir(), tmp_.path());
  // Owner 0700, group read 0040 and group execute 0010 add up to 0750.
  EXPECT_EQ(mode_of(tmp_.path()), 0750u);

  // A cache folder set explicitly goes before the one inside the data folder.
  set_cache_dir(tmp_.path() / "elsewhere");
  EXPECT_EQ(cache_dir(), tmp_.path() / "elsewhere");
}

}  // namespace
}  // namespace engine
