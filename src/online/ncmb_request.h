#pragma once
// The signed request form of the mobile backend's REST interface, apart from any transport:
// escaping, query text, addresses, the timestamp text and the signature. Everything here is a
// pure function of its arguments, so the exact bytes sent can be checked without a network.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bongaro {

// The HTTP method of a request; the member names are sent as the method text.
enum class RequestType { GET = 0, POST = 1, PUT = 2 };

// "GET", "POST" or "PUT"; nullptr for any other value.
const char* request_type_name(RequestType type);

// What a client needs to reach and sign for the backend. Settings of the build, injected by the
// scene or the app; nothing here has a built-in value.
struct NCMBSettings {
  std::string applicationKey;  // sent in the clear as a header and inside the signed text
  std::string clientKey;       // the HMAC secret: never sent, never logged
  std::string apiHost;         // host name, optionally with ":port"; used as is in the URL and the signature
  std::string caFile;          // certificates to trust instead of the system's; empty: the system's
  // The player's write credential, sent as X-NCMB-Apps-Session-Token when not empty; never logged.
  std::string sessionToken;
  // Longest a request may take, connection and answer included; a request held longer fails as
  // any failure does, so the callers' retries run. A hung backend must not hold the game forever.
  double timeoutSeconds = 10;
};

namespace ncmb {

inline constexpr const char* API_PROTOCOL = "https";
inline constexpr const char* API_VERSION = "2013-09-01";
inline constexpr const char* KEY_SIGNATURE_METHOD = "SignatureMethod";
inline constexpr const char* KEY_SIGNATURE_VERSION = "SignatureVersion";
inline constexpr const char* KEY_APPLICATION = "X-NCMB-Application-Key";
inline constexpr const char* KEY_TIMESTAMP = "X-NCMB-Timestamp";
inline constexpr const char* KEY_SIGNATURE = "X-NCMB-Signature";
inline constexpr const char* KEY_CONTENT_TYPE = "Content-Type";
inline constexpr const char* KEY_SESSION_TOKEN = "X-NCMB-Apps-Session-Token";
inline constexpr const char* VAL_SIGNATURE_METHOD = "HmacSHA256";
inline constexpr const char* VAL_SIGNATURE_VERSION = "2";
inline constexpr const char* VAL_CONTENT_TYPE = "application/json";

// The most records one read can answer, and the most one of them takes in an answer (the game's
// record is under 2 KB; the backend adds its id, dates and access list). Any answer larger or
// holding more than these allow is not one the backend can give, and is refused unread.
inline constexpr std::size_t kMaxRecordsPerRead = 1000;
inline constexpr std::size_t kMaxRecordBytes = 4096;
inline constexpr std::size_t kMaxRecordValues = 128;
inline constexpr std::size_t kMaxEnvelopeBytes = 4096;  // count, results and the like
inline constexpr std::size_t kMaxReadAnswerBytes = kMaxRecordsPerRead * kMaxRecordBytes + kMaxEnvelopeBytes;
inline constexpr std::size_t kMaxReadAnswerValues = kMaxRecordsPerRead * kMaxRecordValues + 64;
// A write or a sign-up answers one small object.
inline constexpr std::size_t kMaxWriteAnswerBytes = 64 * 1024;
// An answer is an object, its results, a record and its access list: nothing nests deeper than a few.
inline constexpr std::size_t kMaxAnswerDepth = 16;

// Percent-encoding of query values: space as "+", reserved and non-printable bytes as "%" and two
// lowercase hex digits, everything else copied. The same text goes into the URL and the signature.
std::string escape(std::string_view text);

// The query text of a read, always beginning with "&": count, limit (only when not 0), order, skip,
// where, already in the byte order of their names that the signature needs.
std::string read_query(int limit, int skip, std::string_view order, std::string_view where);

// "yyyy-MM-ddTHH%3Amm%3Ass.fffZ" in UTC, milliseconds truncated: the value of the timestamp header
// and of the signed timestamp pair.
std::string timestamp_text(std::chrono::system_clock::time_point t);

// protocol://host/version/path
std::string endpoint(const NCMBSettings& settings, std::string_view path);

// The four fixed signature pairs, joined with "&".
std::string param_string(const NCMBSettings& settings, std::string_view timestamp);

// METHOD \n host \n path \n pairs — the query text is appended to the pairs only when `url` has one.
std::string signature_string(const NCMBSettings& settings, std::string_view method, std::string_view url,
                             std::string_view query_text, std::string_view timestamp);

// Base64 of HMAC-SHA256(clientKey, signature string).
std::string signature(const NCMBSettings& settings, std::string_view method, std::string_view url,
                      std::string_view query_text, std::string_view timestamp);

// One request, ready for any HTTP transport.
struct PreparedRequest {
  RequestType type = RequestType::GET;
  std::string url;
  std::string query_text;  // with its leading "&"; empty for writes
  std::string body;        // empty for reads
  std::string timestamp;
  std::vector<std::pair<std::string, std::string>> headers;  // in sending order
};

// A class name or object id goes into the path unescaped, so it must not be able to change the
// path or the query: letters, digits, "_" and "-" only.
bool is_safe_path_segment(std::string_view text);

// A write: POST to the class, PUT to the object `id` of the class. An error text instead for a
// type other than POST and PUT, a PUT without an id, or an unsafe class name or id.
struct BuildResult {
  std::optional<PreparedRequest> request;
  std::string error;
};
BuildResult build_write(const NCMBSettings& settings, RequestType type, std::string_view id,
                        std::string_view class_name, std::string body, std::string_view timestamp);

// The sign-up of an anonymous user: POST to "users" with {"authData":{"anonymous":{"id":...}}}.
BuildResult build_sign_up(const NCMBSettings& settings, std::string_view anonymous_id, std::string_view timestamp);

// A fresh anonymous id: 128 bits of the system's cryptographic random source in hex. It is a
// credential (it signs the user in again), so neither the engine's seeded generator, which
// gives every installation the same numbers, nor anything predictable will do.
std::string random_anonymous_id();

// A read (GET) of the class, or of the object `id` when it is not empty.
BuildResult build_read(const NCMBSettings& settings, std::string_view id, std::string_view class_name, int limit,
                       int skip, std::string_view order, std::string_view where, std::string_view timestamp);

}  // namespace ncmb
}  // namespace bongaro
