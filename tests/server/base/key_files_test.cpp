// Files written atomically: the content and mode arrive whole, and a step that fails on the
// way to the disk is reported rather than passed over.

#include "server/base/key_files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace server {
namespace {

struct TempFolder {
  TempFolder() {
    path = std::filesystem::temp_directory_path() / ("bongaro-key-files-" + std::to_string(::getpid()));
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~TempFolder() {
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    std::filesystem::remove_all(path);
  }
  std::filesystem::path path;
};

std::string content_of(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(KeyFiles, AnAtomicWriteReplacesTheFileWithItsModeAndLeavesNoTemporary) {
  TempFolder dir;
  const auto file = dir.path / "key";
  write_file_atomically(file, "old\n", 0644);
  write_file_atomically(file, "new key\n", 0600);
  EXPECT_EQ(content_of(file), "new key\n");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(readable_by_others(file));
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));
}

// A folder that may be written but not opened: the rename succeeds, the folder's flush
// cannot, and the write may not be called durable.
TEST(KeyFiles, AFolderThatCannotBeFlushedFailsTheWrite) {
  if (::geteuid() == 0) GTEST_SKIP() << "root opens any folder";
  TempFolder dir;
  std::filesystem::permissions(dir.path, std::filesystem::perms::owner_write | std::filesystem::perms::owner_exec);
  EXPECT_THROW(write_file_atomically(dir.path / "key", "k\n", 0600), std::runtime_error);
}

}  // namespace
}  // namespace server
