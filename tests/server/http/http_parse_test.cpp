// Strict reading of requests: what HTTP/1.1 refuses is refused before any handler runs.

#include "server/http/http_parse.h"

#include <gtest/gtest.h>

#include <variant>

namespace server {
namespace {

// The Host line ends this text, not the empty line that closes a head, so each case appends its
// own header lines and then its own blank line.
const std::string kHead = "POST /2013-09-01/classes/c?count=1 HTTP/1.1\r\nHost: localhost:8443\r\n";

TEST(HttpParse, ReadsAWellFormedRequest) {
  const auto parsed = parse_request(kHead + "X-NCMB-Timestamp: t\r\nx-ncmb-signature: s\r\nContent-Length: 7\r\n\r\n{\"a\":1}", {});
  ASSERT_TRUE(std::holds_alternative<HttpRequest>(parsed));
  const auto& r = std::get<HttpRequest>(parsed);
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.target, "/2013-09-01/classes/c?count=1");
  EXPECT_EQ(r.body, "{\"a\":1}");
  // Lookup ignores case both ways: Host is found as host here, and x-ncmb-signature as
  // X-NCMB-Signature below. An absent header is an empty optional, not an empty string.
  EXPECT_EQ(r.header("host"), "localhost:8443");
  EXPECT_EQ(r.header("X-NCMB-Signature"), "s");
  EXPECT_FALSE(r.header("X-NCMB-Application-Key").has_value());

  // Chunks of 3 and 4 bytes must join into the same 7-byte body that the request above declares by
  // length.
  const auto chunked = parse_request(kHead + "Transfer-Encoding: chunked\r\n\r\n3\r\n{\"a\r\n4\r\n\":1}\r\n0\r\n\r\n", {});
  ASSERT_TRUE(std::holds_alternative<HttpRequest>(chunked));
  EXPECT_EQ(std::get<HttpRequest>(chunked).body, "{\"a\":1}");
}

TEST(HttpParse, RefusesWhatHttpRefuses) {
  // The target limit lies inside the head limit, so both ways past it are covered: a target of
  // 9000 bytes exceeds only the 8192, one of 20000 also exceeds the 16384, and both must answer
  // 414 rather than 431. The body cases go one byte over 1024: 1025 as a length, 401 in hex as a
  // chunk size.
  FrontLimits limits;
  limits.header_bytes = 16 * 1024;
  limits.target_bytes = 8 * 1024;
  limits.body_bytes = 1024;
  struct Case {
    const char* what;
    std::string bytes;
    int status;
  };
  const Case cases[] = {
      {"no Host", "GET / HTTP/1.1\r\nAccept: */*\r\n\r\n", 400},
      {"two Hosts", "GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400},
      {"the same length twice", kHead + "Content-Length: 2\r\nContent-Length: 2\r\n\r\n{}", 400},
      {"two different lengths", kHead + "Content-Length: 2\r\nContent-Length: 20\r\n\r\n{}", 400},
      {"length and chunked", kHead + "Content-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400},
      {"a coding other than chunked", kHead + "Transfer-Encoding: gzip\r\n\r\n{}", 400},
      {"negative length", kHead + "Content-Length: -1\r\n\r\n", 400},
      {"length past 64 bits", kHead + "Content-Length: 100000000000000000000\r\n\r\n", 400},
      {"header line without a colon", kHead + "X-NCMB-Signature s\r\n\r\n", 400},
      {"control byte in a value", kHead + "X-A: a\x01z\r\n\r\n", 400},
      {"not HTTP", "HELLO\r\n\r\n", 400},
      {"NUL in the target", std::string("GET /\0 HTTP/1.1\r\nHost: x\r\n\r\n", 29), 400},
      {"HTTP/2 preface", "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n", 400},
      {"length over the limit, before any body byte", kHead + "Content-Length: 1025\r\n\r\n", 413},
      {"chunked body over the limit", kHead + "Transfer-Encoding: chunked\r\n\r\n401\r\n" + std::string(1025, 'x') + "\r\n0\r\n\r\n",
       413},
      {"headers over the limit", kHead + "X-Pad: " + std::string(17 * 1024, 'a') + "\r\n\r\n", 431},
      {"endless header lines", kHead + [] {
         std::string lines;
         // Lines of 8 to 11 bytes add up to 20890 bytes, past the 16384 allowed. No blank line
         // follows, so the refusal can't wait for the head to end.
         for (int i = 0; i < 2000; ++i) lines += "X-" + std::to_string(i) + ": v\r\n";
         return lines;
       }(),
       431},
      {"target over the limit within the head limit", "GET /" + std::string(9000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n", 414},
      {"request line past the head limit", "GET /" + std::string(20000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n", 414},
      {"body shorter than declared", kHead + "Content-Length: 10\r\n\r\n{}", 400},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_request(c.bytes, limits);
    // This has to stop the test, since std::get on the other alternative would throw.
    ASSERT_TRUE(std::holds_alternative<Refusal>(parsed)) << c.what;
    const auto& refusal = std::get<Refusal>(parsed);
    EXPECT_EQ(refusal.status, c.status) << c.what << ": " << refusal.message;
    const auto answer = refusal_response(refusal);
    // The code is built from the status, so 413 gives E413001, and it must open the body.
    EXPECT_EQ(answer.body.rfind("{\"code\":\"E" + std::to_string(c.status) + "001\"", 0), 0u) << c.what << answer.body;
  }
}

}  // namespace
}  // namespace server
