#pragma once
// A fresh, empty folder of the test's own under the system's temporary folder, removed at the
// end. mkdtemp makes the name unique across the parallel processes ctest runs.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace bongaro::testing {

class TempDir {
 public:
  enum class Keep { never, when_the_test_fails };

  // `name` begins the folder's name, so that a folder left behind tells which test made it.
  // `keep`: a failed test leaves the folder in place, to look at what it wrote.
  explicit TempDir(const std::string& name = "bongaro-test", Keep keep = Keep::never) : keep_(keep) {
    std::string pattern = (std::filesystem::temp_directory_path() / (name + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("cannot make a temporary folder " + pattern + ": " + std::strerror(errno));
    }
    path_ = pattern;
  }
  ~TempDir() {
    if (keep_ == Keep::when_the_test_fails && ::testing::Test::HasFailure()) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  Keep keep_;
};

}  // namespace bongaro::testing
