// Import lines checked on worker threads: handed over in file order, the first bad line named.

#include "server/store/checked_lines.h"
#include "tests/server/store/failing_stream.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>
#include <sstream>
#include <stdexcept>
#include <streambuf>

namespace server {
namespace {

// Small batches and several workers, so that batches are checked out of order.
constexpr CheckedLines::Options kSmallBatches{.workers = 4, .batch_lines = 3};

// Writes n lines numbered from first, so (101, 399) ends at 499. The keys are out of alphabetical
// order, which lets a test see that storing sorts them.
std::string numbered_lines(int first, int n) {
  std::string lines;
  for (int i = first; i < first + n; ++i) lines += "{\"n\":" + std::to_string(i) + ",\"b\":\"x\"}\n";
  return lines;
}

// Gathers batches until next() returns null; an exception from next() passes through and the lines
// gathered so far are lost.
std::vector<CheckedLine> drain(CheckedLines& lines) {
  std::vector<CheckedLine> all;
  while (auto* batch = lines.next()) all.insert(all.end(), batch->begin(), batch->end());
  return all;
}

TEST(CheckedLines, HandsOverEveryLineInFileOrderAsStored) {
  // 100 lines, two blank ones, one ending in "\r\n" with its own acl, then 399 more: 500 records,
  // since blank lines yield none.
  std::istringstream in(numbered_lines(0, 100) + "\r\n   \n{\"acl\":{\"*\":{\"read\":true}},\"n\":100}\r\n" +
                        numbered_lines(101, 399));
  CheckedLines lines(in, kSmallBatches);
  const auto all = drain(lines);
  ASSERT_EQ(all.size(), 500u);
  std::set<std::string> ids;
  for (std::size_t i = 0; i < all.size(); ++i) {
    const auto members = nlohmann::json::parse(all[i].members);
    // The position equals n only if no batch overtook another and no blank line became a record.
    ASSERT_EQ(members["n"], i) << all[i].members;
    // Stored compact with sorted keys, "acl" added when the line has none.
    if (i == 100) {
      EXPECT_EQ(all[i].members, R"({"acl":{"*":{"read":true}},"n":100})");
    } else {
      EXPECT_EQ(all[i].members, R"({"acl":{},"b":"x","n":)" + std::to_string(i) + "}");
    }
    EXPECT_EQ(all[i].object_id.size(), 16u);
    ids.insert(all[i].object_id);
  }
  // No line brings an objectId, so these are generated ids, and none may repeat.
  EXPECT_EQ(ids.size(), all.size());
  // drain() has already received the closing null; asking again must give null too.
  EXPECT_EQ(lines.next(), nullptr);
}

TEST(CheckedLines, NamesTheFirstBadLineWhereverItIs) {
  struct Case {
    const char* what;
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      {"the first line", "[1]\n" + numbered_lines(0, 50), "line 1: "},
      {"a late batch", numbered_lines(0, 200) + "{\"n\":\n" + numbered_lines(0, 20), "line 201: "},
      {"two bad lines in different batches", numbered_lines(0, 40) + "{\"a-b\":1}\n" + numbered_lines(0, 40) + "{\"n\":\n",
       "line 41: "},
      {"the last line, blank lines before it counted", numbered_lines(0, 30) + "\n\n{\"objectId\":\"x y\"}", "line 33: "},
  };
  for (const auto& c : cases) {
    std::istringstream in(c.text);
    CheckedLines lines(in, kSmallBatches);
    try {
      drain(lines);
      ADD_FAILURE() << c.what << ": no line was refused";
    } catch (const std::runtime_error& e) {
      const std::string message = e.what();
      EXPECT_EQ(message.rfind(c.message, 0), 0u) << c.what << ": " << message;
      EXPECT_NE(message.find("nothing was imported"), std::string::npos) << message;
    }
  }
}

using server::testing::FailingAfter;

TEST(CheckedLines, AReadFailureIsReportedAfterTheLinesBeforeIt) {
  // The stream turns the buffer's exception into its bad state, so a reader that checked only for
  // the end would take this for a complete file.
  FailingAfter buffer(numbered_lines(0, 10));
  std::istream in(&buffer);
  CheckedLines lines(in, kSmallBatches);
  std::size_t handed = 0;
  try {
    while (auto* batch = lines.next()) handed += batch->size();
    ADD_FAILURE() << "the failure went unnoticed";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "reading failed after line 10; nothing was imported");
  }
  EXPECT_EQ(handed, 9u);  // the batches before the one the failure ended
}

TEST(CheckedLines, StopsWhenLeftHalfway) {
  // Thousands of batches, so plenty remain when only one is taken.
  std::istringstream in(numbered_lines(0, 20000));
  CheckedLines lines(in, kSmallBatches);
  ASSERT_NE(lines.next(), nullptr);
  // Leaving scope joins the workers, who are waiting for the caller to take more.
}

}  // namespace
}  // namespace server
