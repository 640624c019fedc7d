/*
 * Holds request signing to exact texts and digests. compute_signature must reproduce fixed
 * vectors, and signature_string shows the text of method, host, path and sorted pairs, one part to
 * a line. split_raw_query cuts a raw query into the kind of pairs those two take. On the client's
 * side, sign_request must arrive at the same signature as compute_signature does for the same
 * parts.
 */
#include "server/api/signature.h"
#include "server/api/signed_request.h"

#include <gtest/gtest.h>

namespace server {
namespace {

const char* kAppKey = "6142b51b2033ca88836b53d4c12de0e3958b7e8f1a46e9dc1e263b1f2dc71f8e";
const char* kClientKey = "1343d198b510a0315db1c03f3aa0e32418b7a743f8e4b47cbff670601345cf75";

TEST(Signature, MatchesThePublishedVectorsOnBothHosts) {
  const std::vector<std::string> query = {"where=%7B%22testKey%22%3A%22testValue%22%7D"};
  struct Case {
    const char* host;
    const char* signature;
  } cases[] = {
      {"mbaas.api.nifcloud.com", "AltGkQgXurEV7u0qMd+87ud7BKuueldoCjaMgVc9Bes="},
      {"mb.api.cloud.nifty.com", "/mQAJJfMHx2XN9mPZ9bDWR9VIeftZ97ntzDIRw0MQ4M="},
  };
  // Only the host differs between the cases, so the two signatures also show that the host is part
  // of what is signed.
  for (const auto& c : cases) {
    EXPECT_EQ(compute_signature("GET", c.host, "/2013-09-01/classes/TestClass", "2013-12-02T02:44:35.452Z", kAppKey,
                                query, kClientKey),
              c.signature)
        << c.host;
  }
}

TEST(Signature, SortsQueryPairsWithTheFixedPairsByNameInByteOrder) {
  // "X-..." sorts before "count" (capitals first) and the raw values stay as received.
  const auto text = signature_string("GET", "h", "/p", "T", "K", {"where=%7b%7d", "count=1", "Zeta=%41"});
  EXPECT_EQ(text,
            "GET\nh\n/p\nSignatureMethod=HmacSHA256&SignatureVersion=2&X-NCMB-Application-Key=K&X-NCMB-Timestamp=T&"
            "Zeta=%41&count=1&where=%7b%7d");
  // Without query pairs the fixed pairs stand alone, with no trailing ampersand.
  EXPECT_EQ(signature_string("POST", "h", "/p", "T", "K", {}),
            "POST\nh\n/p\nSignatureMethod=HmacSHA256&SignatureVersion=2&X-NCMB-Application-Key=K&X-NCMB-Timestamp=T");
}

TEST(Signature, SplitsARawQueryWithoutDecodingIt) {
  // Empty pieces are dropped, while %2B and + stay as written: decoding them would change the
  // signed bytes.
  EXPECT_EQ(split_raw_query("a=1&&b=%2B+c&"), (std::vector<std::string>{"a=1", "b=%2B+c"}));
  EXPECT_TRUE(split_raw_query("").empty());
}

TEST(Signature, ConstantTimeEqualsComparesWholeTexts) {
  EXPECT_TRUE(constant_time_equals("abc", "abc"));
  EXPECT_FALSE(constant_time_equals("abc", "abd"));
  // A prefix is not equal, so the lengths count as well.
  EXPECT_FALSE(constant_time_equals("abc", "ab"));
  EXPECT_TRUE(constant_time_equals("", ""));
}

TEST(SignedRequest, EscapesQueryValuesAsTheGameDoes) {
  EXPECT_EQ(escape_query_value("{}"), "%7b%7d");
  EXPECT_EQ(escape_query_value("-score3"), "-score3");
  // A space becomes + and the hex digits are lower case.
  EXPECT_EQ(escape_query_value("{\"score4\":{ \"$gte\":850},\"day4\":123}"),
            "%7b%22score4%22%3a%7b+%22%24gte%22%3a850%7d%2c%22day4%22%3a123%7d");
  EXPECT_EQ(escape_query_value("\xe3\x81\x82~*()"), "%e3%81%82~*()");
}

TEST(SignedRequest, SendsTheTimestampWithEncodedColons) {
  const Clock::time_point t{std::chrono::milliseconds{1385952275452}};
  EXPECT_EQ(client_timestamp(t), "2013-12-02T02%3A44%3A35.452Z");
  const auto h = sign_request("GET", "mbaas.api.nifcloud.com",
                              "/2013-09-01/classes/TestClass?where=%7B%22testKey%22%3A%22testValue%22%7D", kAppKey,
                              kClientKey, t);
  // The timestamp is signed in its encoded form, exactly as sent; plain colons would give another
  // signature.
  EXPECT_EQ(h.signature, compute_signature("GET", "mbaas.api.nifcloud.com", "/2013-09-01/classes/TestClass",
                                           "2013-12-02T02%3A44%3A35.452Z", kAppKey,
                                           {"where=%7B%22testKey%22%3A%22testValue%22%7D"}, kClientKey));
}

}  // namespace
}  // namespace server
