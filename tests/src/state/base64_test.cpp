#include "src/state/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bongaro {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

TEST(Base64, Rfc4648VectorsBothWays) {
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(base64::encode(bytes_of(plain)), encoded) << plain;
    EXPECT_EQ(base64::decode(encoded), bytes_of(plain)) << encoded;
  }
}

TEST(Base64, EveryByteValueSurvivesAndUsesTheStandardAlphabet) {
  std::vector<std::uint8_t> all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<std::uint8_t>(i));
  const std::string text = base64::encode(all);
  EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
            std::string::npos);
  EXPECT_EQ(text.size(), 344u);
  EXPECT_EQ(base64::decode(text), all);
}

TEST(Base64, RefusesAnythingButCanonicalText) {
  const std::string bad[] = {
      "Zg=",                     // length not a multiple of 4
      "Zg==Zg==",                // padding before the end
      "Z===",                    // three padding characters
      "=Zg=",                    // padding first
      "Zh==",                    // bits under the padding not zero
      "Zm9=",                    // same, one padding character
      "Zm9v Zm9v",               // whitespace
      "Zm9v\nZm8=",              // line break
      "-_8=",                    // URL-safe alphabet
      "Zm\x80v",                 // byte outside ASCII
      std::string("Zm\0v", 4),   // NUL inside
  };
  for (const std::string& text : bad) EXPECT_FALSE(base64::decode(text).has_value()) << text;
}

}  // namespace
}  // namespace bongaro
