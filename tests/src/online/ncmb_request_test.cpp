/*
 * Checks the texts a request is made of, without a network: escaping, the read query, the
 * timestamp, the string to sign, and the finished request with its address and headers. The pieces
 * build on each other, since the escaped query goes both into the URL and into the signed string,
 * and the two must match to the byte. Expected values come from literal texts, from a known
 * signature vector and from the server's own decoder and signature code, so client and server are
 * held to the same reading.
 */
#include "src/online/ncmb_request.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "server/api/api.h"
#include "server/api/signature.h"
#include "src/online/ncmb_client.h"

namespace bongaro {
namespace {

using namespace std::chrono;

// Splits at newlines and keeps what follows the last one, so "a\nb" gives two lines, a text ending
// in a newline gives an empty last line, and an empty text gives one empty line. For a string to
// sign the lines are method, host, path and parameters, in that order.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
    out.push_back(text.substr(start, nl - start));
  }
  out.push_back(text.substr(start));
  return out;
}

bool ends_with(const std::string& text, const std::string& tail) {
  // The size check comes first because the unsigned subtraction would wrap round for a tail longer
  // than the text, and compare throws for a position past the end.
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The name must match exactly, including case. The pointer leads into the request's own header
// list, so it is good only as long as the request is.
const std::string* header(const ncmb::PreparedRequest& r, const std::string& name) {
  for (const auto& [n, v] : r.headers)
    if (n == name) return &v;
  return nullptr;
}

NCMBSettings test_settings(std::string host = "api.example.test") {
  return {"app-key-1", "client-secret-1", std::move(host), {}, {}};
}

TEST(NCMBEscape, ReservedSpaceControlAndNonAsciiBytes) {
  // A space becomes "+", so a real plus sign has to become %2b to stay distinct. Other bytes
  // outside the bare set become lowercase hex, one group per byte: a kana such as ゴ is three bytes
  // in UTF-8 and gives %e3%82%b4. The strings with control bytes are built with a length, since a
  // NUL would otherwise end them early.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"{}", "%7b%7d"},
      {"-score3", "-score3"},
      {"AZaz09-._~()*", "AZaz09-._~()*"},
      {"a b  c", "a+b++c"},
      {"@&;:<>=?\"'/\\!#%+$,{}|^[]`", "%40%26%3b%3a%3c%3e%3d%3f%22%27%2f%5c%21%23%25%2b%24%2c%7b%7d%7c%5e%5b%5d%60"},
      {std::string("\t\n\x01\x1f\x7f", 5), "%09%0a%01%1f%7f"},
      {std::string("\0", 1), "%00"},
      {"ゴリラ", "%e3%82%b4%e3%83%aa%e3%83%a9"},
      // The day-rank condition: the space after the inner opening brace travels as "+".
      {"{\"score4\":{ \"$gte\":850},\"day4\":123}", "%7b%22score4%22%3a%7b+%22%24gte%22%3a850%7d%2c%22day4%22%3a123%7d"},
  };
  for (const auto& [plain, escaped] : cases) EXPECT_EQ(ncmb::escape(plain), escaped) << plain;
}

TEST(NCMBEscape, EveryByteSurvivesTheServersDecoding) {
  std::string all;
  // Values from 128 up turn negative where char is signed, so this also covers an escape that
  // would forget to treat bytes as unsigned.
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  const std::string escaped = ncmb::escape(all);
  // Nothing that could end the value, start another pair or break the URL is left bare.
  EXPECT_EQ(escaped.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~()*%+"),
            std::string::npos);
  EXPECT_EQ(server::decode_query_component(escaped), all);
}

TEST(NCMBQuery, ReadQueryTexts) {
  struct Case {
    int limit, skip;
    const char* order;
    const char* where;
    const char* query;
  };
  // A limit of 0 is left out, but an empty order or where still sends its name with nothing after
  // the equals sign. The text begins with "&" because it is appended as it is to the fixed
  // parameters when signing.
  const Case cases[] = {
      {0, 0, "-score3", "{}", "&count=1&order=-score3&skip=0&where=%7b%7d"},
      {500, 0, "-score4", "{\"day4\":123}", "&count=1&limit=500&order=-score4&skip=0&where=%7b%22day4%22%3a123%7d"},
      {1, 0, "", "{}", "&count=1&limit=1&order=&skip=0&where=%7b%7d"},
      {1, 20, "name", "", "&count=1&limit=1&order=name&skip=20&where="},
  };
  for (const auto& c : cases) EXPECT_EQ(ncmb::read_query(c.limit, c.skip, c.order, c.where), c.query) << c.query;
}

TEST(NCMBTimestamp, UtcMillisecondsTruncatedWithEncodedColons) {
  const sys_days dec2{2013y / 12 / 2};
  const sys_days jan5{2024y / 1 / 5};
  const sys_days eve{1999y / 12 / 31};
  // The third time lies 5.999 ms past the second and still gives .005. The colons are already
  // encoded here, so the timestamp is signed in the same form in which it is sent.
  const std::pair<system_clock::time_point, const char*> cases[] = {
      {dec2 + 2h + 44min + 35s + 452ms, "2013-12-02T02%3A44%3A35.452Z"},
      {jan5, "2024-01-05T00%3A00%3A00.000Z"},
      {jan5 + 7h + 3min + 9s + 5ms + 999us, "2024-01-05T07%3A03%3A09.005Z"},
      // Truncated, never rounded into the next second, day or year.
      {eve + 23h + 59min + 59s + 999999us, "1999-12-31T23%3A59%3A59.999Z"},
  };
  for (const auto& [t, text] : cases) {
    const std::string got = ncmb::timestamp_text(t);
    EXPECT_EQ(got, text);
    EXPECT_EQ(got.find(':'), std::string::npos);
  }
}

TEST(NCMBSignature, DocumentedVectorOnBothHosts) {
  // The vector's timestamp and where text are given as they are (unencoded colon, uppercase hex):
  // it fixes the signed layout, the HMAC and the Base64, not the escaping.
  const std::string timestamp = "2013-12-02T02:44:35.452Z";
  // Has the leading "&" that the signed string needs. A URL starts its query with "?", so
  // substr(1) takes the "&" off below.
  const std::string query = "&where=%7B%22testKey%22%3A%22testValue%22%7D";
  // The same request signed for two hosts gives two different signatures, because the host is one
  // of the signed lines.
  const std::pair<const char*, const char*> hosts[] = {
      {"mbaas.api.nifcloud.com", "AltGkQgXurEV7u0qMd+87ud7BKuueldoCjaMgVc9Bes="},
      {"mb.api.cloud.nifty.com", "/mQAJJfMHx2XN9mPZ9bDWR9VIeftZ97ntzDIRw0MQ4M="},
  };
  for (const auto& [host, expected] : hosts) {
    NCMBTest client;
    client.settings = {"6145f91061916580c742f806bab67649d10f45920246ff459404c46f00ff3e56",
                       "1343d198b510a0315db1c03f3aa0e32418b7a743f8e4b47cbff670601345cf75", host, {}, {}};
    const std::string url = client.Endpoint("classes/TestClass") + "?" + query.substr(1);
    EXPECT_EQ(url, std::string("https://") + host + "/2013-09-01/classes/TestClass?" + query.substr(1));
    EXPECT_EQ(client.SignatureString("GET", url, query, timestamp),
              std::string("GET\n") + host +
                  "\n/2013-09-01/classes/TestClass\n"
                  "SignatureMethod=HmacSHA256&SignatureVersion=2"
                  "&X-NCMB-Application-Key=6145f91061916580c742f806bab67649d10f45920246ff459404c46f00ff3e56"
                  "&X-NCMB-Timestamp=2013-12-02T02:44:35.452Z&where=%7B%22testKey%22%3A%22testValue%22%7D");
    EXPECT_EQ(client.Signature("GET", url, query, timestamp), expected) << host;
  }
}

TEST(NCMBRequest, ReadOfClassSignsTheSameQueryItSends) {
  const NCMBSettings s = test_settings();
  // An empty id reads the class as a whole, so no further segment follows the class name.
  const auto built = ncmb::build_read(s, "", "bongaro_user", 0, 0, "-score3", "{}", "2024-01-05T07%3A03%3A09.005Z");
  ASSERT_TRUE(built.request) << built.error;
  const auto& r = *built.request;
  EXPECT_EQ(r.type, RequestType::GET);
  EXPECT_EQ(r.url, "https://api.example.test/2013-09-01/classes/bongaro_user?count=1&order=-score3&skip=0&where=%7b%7d");
  EXPECT_TRUE(r.body.empty());

  const auto lines = lines_of(ncmb::signature_string(s, "GET", r.url, r.query_text, r.timestamp));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], "api.example.test");
  EXPECT_EQ(lines[2], "/2013-09-01/classes/bongaro_user");
  // The part after the fixed parameters is the query of the URL above, with "&" in place of "?".
  EXPECT_EQ(lines[3], ncmb::param_string(s, r.timestamp) + "&count=1&order=-score3&skip=0&where=%7b%7d");

  ASSERT_EQ(r.headers.size(), 4u);
  EXPECT_EQ(r.headers[0], (std::pair<std::string, std::string>{"X-NCMB-Application-Key", "app-key-1"}));
  EXPECT_EQ(r.headers[1], (std::pair<std::string, std::string>{"X-NCMB-Timestamp", "2024-01-05T07%3A03%3A09.005Z"}));
  EXPECT_EQ(r.headers[2].first, "X-NCMB-Signature");
  EXPECT_EQ(r.headers[2].second, ncmb::signature(s, "GET", r.url, r.query_text, r.timestamp));
  // HMAC-SHA256 gives 32 bytes, and Base64 turns each started group of 3 into 4 characters: 11
  // groups make 44.
  EXPECT_EQ(r.headers[2].second.size(), 44u);
  EXPECT_EQ(r.headers[3], (std::pair<std::string, std::string>{"Content-Type", "application/json"}));
}

TEST(NCMBRequest, ReadByIdKeepsTheQueryOutOfTheSignedPath) {
  const NCMBSettings s = test_settings();
  // The timestamp is passed through as given, so a plain "T" is enough to find it again in the
  // signed text.
  const auto built = ncmb::build_read(s, "Ab12cd34", "bongaro_user", 1, 0, "", "{}", "T");
  ASSERT_TRUE(built.request) << built.error;
  EXPECT_EQ(built.request->url,
            "https://api.example.test/2013-09-01/classes/bongaro_user/Ab12cd34?count=1&limit=1&order=&skip=0&where=%7b%7d");
  const auto lines = lines_of(ncmb::signature_string(s, "GET", built.request->url, built.request->query_text, "T"));
  // The path line stops before the "?". The query is signed in the last line instead.
  EXPECT_EQ(lines[2], "/2013-09-01/classes/bongaro_user/Ab12cd34");
  EXPECT_TRUE(ends_with(lines[3], "&X-NCMB-Timestamp=T&count=1&limit=1&order=&skip=0&where=%7b%7d"));
}

TEST(NCMBRequest, WritesHaveNoQueryAndSignOnlyTheFixedPairs) {
  const NCMBSettings s = test_settings();
  const std::string body = R"({"name":"ゴリラ1","skin":2})";
  // A POST creates a record, so the id it is given must not appear in the address; the URL check
  // below ends at the class name.
  const auto post = ncmb::build_write(s, RequestType::POST, "ignored", "bongaro_user", body, "T");
  const auto put = ncmb::build_write(s, RequestType::PUT, "Ab12cd34", "bongaro_user", body, "T");
  ASSERT_TRUE(post.request && put.request);
  EXPECT_EQ(post.request->url, "https://api.example.test/2013-09-01/classes/bongaro_user");
  EXPECT_EQ(put.request->url, "https://api.example.test/2013-09-01/classes/bongaro_user/Ab12cd34");
  for (const auto* r : {&*post.request, &*put.request}) {
    EXPECT_EQ(r->body, body);
    EXPECT_TRUE(r->query_text.empty());
    const char* method = request_type_name(r->type);
    const auto lines = lines_of(ncmb::signature_string(s, method, r->url, r->query_text, "T"));
    EXPECT_EQ(lines[0], method);
    // With no query text the signed parameters end at the timestamp. The body is not part of the
    // signed text.
    EXPECT_EQ(lines[3], "SignatureMethod=HmacSHA256&SignatureVersion=2&X-NCMB-Application-Key=app-key-1&X-NCMB-Timestamp=T");
    EXPECT_EQ(*header(*r, "X-NCMB-Signature"), ncmb::signature(s, method, r->url, "", "T"));
  }
}

// The backend's own verifier is an independent reading of the scheme: every form the client
// builds must pass it, with the host (and port) as the client addressed it.
TEST(NCMBRequest, SignaturesPassTheBackendsVerifier) {
  // The port belongs to the host as it is signed, so a signature made for the bare address would
  // not match here.
  const NCMBSettings s = test_settings("127.0.0.1:54321");
  const std::string ts = "2024-01-05T07%3A03%3A09.005Z";
  // Has a space and a nested object, so the "+" form and the escaped braces and quotes go through
  // the server's decoding too.
  const std::string rank_where = "{\"score4\":{ \"$gte\":850},\"day4\":123}";
  const ncmb::BuildResult builds[] = {
      ncmb::build_read(s, "", "bongaro_user", 0, 0, "-score4", rank_where, ts),
      ncmb::build_read(s, "", "bongaro_user", 500, 0, "-score4", "{\"day4\":123}", ts),
      ncmb::build_read(s, "Ab12cd34", "bongaro_user", 1, 0, "", "{}", ts),
      ncmb::build_write(s, RequestType::POST, "", "bongaro_user", "{}", ts),
      ncmb::build_write(s, RequestType::PUT, "Ab12cd34", "bongaro_user", "{}", ts),
  };
  const std::string origin = "https://127.0.0.1:54321";
  for (const auto& b : builds) {
    ASSERT_TRUE(b.request) << b.error;
    const auto& r = *b.request;
    ASSERT_EQ(r.url.rfind(origin + "/2013-09-01/classes/", 0), 0u) << r.url;
    // Cuts off scheme and host, which leaves what a server sees as the request target.
    const std::string target = r.url.substr(origin.size());
    const auto q = target.find('?');
    // Without a "?", as for the writes, q is npos and substr returns the whole target; the query
    // is then empty.
    const std::string path = target.substr(0, q);
    const std::string raw_query = q == std::string::npos ? "" : target.substr(q + 1);
    const std::string expected =
        server::compute_signature(request_type_name(r.type), "127.0.0.1:54321", path, ts, s.applicationKey,
                                  server::split_raw_query(raw_query), s.clientKey);
    EXPECT_EQ(*header(r, "X-NCMB-Signature"), expected) << r.url;
  }
}

TEST(NCMBRequest, RefusesRequestsThatWouldGoToTheWrongAddress) {
  const NCMBSettings s = test_settings();
  struct Case {
    RequestType type;
    const char* id;
    const char* class_name;
    const char* error_part;
  };
  // Each refused text would change the address: "../other" climbs out of the class, "a?b=c" would
  // start the query early, and "bongaro_user/x" would add a path segment. A PUT without an id
  // would address the class instead of a record, while a POST needs no id.
  const Case writes[] = {
      {RequestType::GET, "", "bongaro_user", "タイプ指定ミス"},
      {static_cast<RequestType>(7), "", "bongaro_user", "タイプ指定ミス"},
      {RequestType::PUT, "", "bongaro_user", "object id"},
      {RequestType::PUT, "../other", "bongaro_user", "object id"},
      {RequestType::PUT, "a?b=c", "bongaro_user", "object id"},
      {RequestType::POST, "", "", "class name"},
      {RequestType::POST, "", "bongaro_user/x", "class name"},
  };
  for (const auto& c : writes) {
    const auto b = ncmb::build_write(s, c.type, c.id, c.class_name, "{}", "T");
    EXPECT_FALSE(b.request) << c.id << " " << c.class_name;
    EXPECT_NE(b.error.find(c.error_part), std::string::npos) << b.error;
  }
  // Reads check id and class name in the same way. A bare space is not valid in a URL, and "#"
  // would start a fragment, so the rest would not be sent.
  EXPECT_FALSE(ncmb::build_read(s, "a b", "bongaro_user", 0, 0, "", "{}", "T").request);
  EXPECT_FALSE(ncmb::build_read(s, "", "a#b", 0, 0, "", "{}", "T").request);
}

}  // namespace
}  // namespace bongaro
