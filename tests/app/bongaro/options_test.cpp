/*
 * Checks how command-line arguments become options and how instant texts become clock values.
 * parse_options hands back the options together with an error text, and an empty error means
 * success. Refusals are therefore checked through the message, while parse_utc_instant is also
 * called directly and refuses by returning no value.
 */
#include "app/bongaro/options.h"

#include <gtest/gtest.h>

using namespace bongaro::app;
using namespace std::chrono;

TEST(Options, ReadsEveryOption) {
  auto r = parse_options({"--headless", "--data-dir", "/tmp/x", "--utc", "2023-01-01T14:59:50Z", "--seed", "42",
                          "--fixed-step", "0.01", "--script", "s.txt", "--dump-prefs", "--backend",
                          "https://127.0.0.1:8443"});
  // Stops the test on a failed parse, because the optional values dereferenced below might then be
  // empty. Comparing with an empty text also prints the parser's message.
  ASSERT_EQ(r.error, "");
  EXPECT_TRUE(r.options.headless);
  EXPECT_EQ(r.options.data_dir, "/tmp/x");
  EXPECT_EQ(*r.options.seed, 42u);
  EXPECT_FLOAT_EQ(*r.options.fixed_step, 0.01f);
  EXPECT_EQ(r.options.script, "s.txt");
  EXPECT_TRUE(r.options.dump_prefs);
  EXPECT_EQ(r.options.backend, "https://127.0.0.1:8443");
  EXPECT_EQ(*r.options.utc, sys_days{year{2023} / 1 / 1} + hours{14} + minutes{59} + seconds{50});
}

TEST(Options, ReadsTheOfflineAndConsentOptionsAndTheLastOfARepeatedOne) {
  // Values come both as a separate argument and after an equals sign. The seed is given in both
  // ways, 1 and then 2, and the later one must win.
  auto r = parse_options({"--no-backend", "--log-file", "g.log", "--consent-region", "not-required", "--seed", "1",
                          "--seed=2", "--data-dir=/tmp/y"});
  ASSERT_EQ(r.error, "");
  EXPECT_TRUE(r.options.no_backend);
  EXPECT_EQ(r.options.log_file, "g.log");
  EXPECT_EQ(r.options.consent_required, false);
  EXPECT_EQ(*r.options.seed, 2u);
  EXPECT_EQ(r.options.data_dir, "/tmp/y");
  EXPECT_EQ(parse_options({"--consent-region", "required"}).options.consent_required, true);
  // Help is still set when an unknown option follows it; the error text is not looked at here.
  EXPECT_TRUE(parse_options({"-h", "--frobnicate"}).options.help);
  EXPECT_TRUE(parse_options({"--version"}).options.version);
  // A value is taken as it is, even one that starts with a dash.
  EXPECT_EQ(parse_options({"--script", "-s.txt"}).options.script, "-s.txt");
}

TEST(Options, RefusesBadInputWithAClearMessage) {
  // Each row must be refused for its own reason. February 30 has the right form but is no real
  // day, and the instant before it lacks its zone. "--data-dir=" must not take the next argument
  // as its value, and "--headless=1" gives a value to a plain switch.
  const std::vector<std::vector<std::string>> bad = {
      {"--frobnicate"}, {"--data-dir"}, {"--utc", "yesterday"}, {"--utc", "2023-01-01T14:59:50"},
      {"--utc", "2023-02-30T00:00:00Z"}, {"--seed", "-3"}, {"--seed", "12x"}, {"--fixed-step", "0"},
      {"--fixed-step", "inf"}, {"--backend", "ftp://x"}, {"--backend", "https://x", "--no-backend"},
      {"--consent-region", "maybe"}, {"--headless=1"}, {"--data-dir=", "--headless"}, {"demo.txt"}, {"--", "--help"},
  };
  for (const auto& args : bad) {
    auto r = parse_options(args);
    EXPECT_FALSE(r.error.empty()) << args[0];
  }
  // A missing value is named with what it should have been.
  const std::vector<std::pair<std::vector<std::string>, std::string>> messages = {
      {{"--headless", "--seed"}, "--seed needs a number"},
      {{"--utc"}, "--utc needs an instant"},
      {{"--script="}, "--script needs a file"},
      {{"--data-dir", ""}, "--data-dir needs a folder"},
      {{"--frobnicate"}, "unknown option: --frobnicate"},
  };
  // Whole messages are compared here, so a change of wording in the parser has to be made in this
  // table too.
  for (const auto& [args, message] : messages) EXPECT_EQ(parse_options(args).error, message) << args[0];
}

TEST(Options, UtcInstantsInTheirForms) {
  auto base = sys_days{year{2022} / 8 / 31} + hours{15};
  EXPECT_EQ(*parse_utc_instant("2022-08-31T15:00:00Z"), base);
  EXPECT_EQ(*parse_utc_instant("2022-08-31 15:00:00Z"), base);
  EXPECT_EQ(*parse_utc_instant("2022-08-31T15:00:00.250Z"), base + milliseconds{250});
  // Midnight on 1 September at nine hours ahead of UTC is 15:00 on 31 August, the same instant as
  // base.
  EXPECT_EQ(*parse_utc_instant("2022-09-01T00:00:00+09:00"), base);
  EXPECT_FALSE(parse_utc_instant("2022-08-31T15:00:00Zjunk"));
  EXPECT_FALSE(parse_utc_instant("2022-08-31T25:00:00Z"));
}

TEST(Options, UtcInstantsOutsideTheClocksRangeAreRefused) {
  EXPECT_EQ(*parse_utc_instant("1970-01-01T00:00:00Z"), sys_days{year{1970} / 1 / 1});
  // A signed 64-bit count of nanoseconds from 1970 runs out in April 2262, so this instant lies
  // just inside the upper end.
  EXPECT_EQ(*parse_utc_instant("2262-01-01T00:00:00Z"), sys_days{year{2262} / 1 / 1});
  // Years whose nanosecond count does not fit the clock, and instants before 1970.
  for (const char* text : {"0000-01-01T00:00:00Z", "1442-03-04T00:00:00Z", "1969-12-31T23:59:59Z",
                           "1970-01-01T00:30:00+01:00", "2611-01-01T00:00:00Z", "9999-12-31T23:59:59Z"}) {
    // 00:30 on 1 January 1970 at +01:00 is 23:30 the evening before in UTC, so the lower limit has
    // to apply after the offset is taken off.
    EXPECT_FALSE(parse_utc_instant(text)) << text;
    EXPECT_NE(parse_options({"--utc", text}).error.find("--utc"), std::string::npos) << text;
  }
}
