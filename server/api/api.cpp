/*
 * Turns one HTTP request into one response over the data store. serve() is the centre: it splits
 * the target, applies the address limit, hands off the version file and the ads, authenticates,
 * and then either tries memory or resolves the session and calls route(). handle() runs it first
 * for memory with the rate limit on, and on an empty result again for storage with it off, so the
 * address is charged once. Refusals are thrown from wherever they arise and become responses in
 * serve()'s handlers.
 */
#include "server/api/api.h"

#include "server/api/ads_api.h"
#include "server/base/json_input.h"
#include "server/base/repeated_log.h"
#include "server/api/signature.h"

#include <spdlog/spdlog.h>

#include <sys/statvfs.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace server {

namespace {
// Gives 0 to 15, or -1 for a character that is not a hex digit, which callers must test before
// combining two digits.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// By default dump() throws on text that is not valid UTF-8; the replace handler substitutes a
// replacement character instead.
std::string json_text(const nlohmann::json& j) { return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

// Whether the user's own entry of the stored ACL grants write.
bool owns(const nlohmann::json& stored, const std::optional<std::string>& user) {
  // No session means no ownership, and so does a missing or misshapen ACL. An entry under another
  // key, however generous, does not count here, which makes this stricter than may_write().
  if (!user) return false;
  const auto acl = stored.find("acl");
  if (acl == stored.end() || !acl->is_object()) return false;
  const auto entry = acl->find(*user);
  return entry != acl->end() && entry->is_object() && grants_write(*entry);
}

ApiResponse too_many(RateLimiter::Clock::duration wait) {
  ApiResponse r = error_response(errors::too_many_requests());
  // Rounded up so that a client does not come back too early: 1.2 s becomes 2. The floor of 1
  // covers a wait of zero.
  const auto seconds = std::chrono::ceil<std::chrono::seconds>(wait).count();
  r.headers.emplace_back("Retry-After", std::to_string(std::max<std::int64_t>(seconds, 1)));
  return r;
}
}  // namespace

ApiResponse error_response(const ApiError& error) {
  ApiResponse r;
  r.status = error.status();
  r.body = error_body(error.code(), error.what());
  return r;
}

// "a%20b+c" becomes "a b c". An escape that is cut short or not hexadecimal spoils the whole text
// and gives no value.
std::optional<std::string> decode_query_component(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%') {
      // Two more characters must follow: "%41" passes with 2 < 3, "%4" is refused with 2 >= 2.
      if (i + 2 >= text.size()) return std::nullopt;
      const int hi = hex_value(text[i + 1]);
      const int lo = hex_value(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out.push_back(static_cast<char>(hi * 16 + lo));
      // Skips the two digits; the loop's own step skips the percent sign.
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::map<std::string, std::string> decode_query(std::string_view raw_query) {
  std::map<std::string, std::string> params;
  for (const auto& pair : split_raw_query(raw_query)) {
    // Splits at the first "=", so "a=b=c" is the name "a" with the value "b=c". A pair without one
    // is a name with an empty value.
    const auto eq = pair.find('=');
    auto name = decode_query_component(std::string_view(pair).substr(0, eq));
    auto value = decode_query_component(eq == std::string::npos ? std::string_view() : std::string_view(pair).substr(eq + 1));
    if (!name || !value) throw errors::bad_request("broken percent-encoding in the query");
    // Names are compared after decoding, so "a=1&%61=2" is a repeat as well. It is refused instead
    // of letting one of the values win.
    if (!params.emplace(std::move(*name), std::move(*value)).second) {
      throw errors::bad_request("a query parameter is repeated");
    }
  }
  return params;
}

// Returns the stamp with its colons escaped and with them plain: "12:30" gives "12%3A30" and
// "12:30". An escape already present keeps its letter case, because the signature covers the exact
// bytes. A stamp without colons gives one form.
std::vector<std::string> timestamp_forms(std::string_view stamp) {
  std::string encoded, decoded;
  for (std::size_t i = 0; i < stamp.size(); ++i) {
    if (stamp[i] == ':') {
      encoded += "%3A";
      decoded += ':';
    } else if (stamp.substr(i, 3) == "%3A" || stamp.substr(i, 3) == "%3a") {
      encoded += stamp.substr(i, 3);
      decoded += ':';
      i += 2;
    } else {
      encoded += stamp[i];
      decoded += stamp[i];
    }
  }
  if (encoded == decoded) return {encoded};
  return {encoded, decoded};
}

// "[::1]:8080" becomes "[::1]" and "localhost:8080" becomes "localhost". Two or more colons
// without brackets are taken for a bare IPv6 address and left whole.
std::string host_without_port(std::string_view host) {
  if (!host.empty() && host.front() == '[') {
    const auto close = host.find(']');
    return std::string(close == std::string_view::npos ? host : host.substr(0, close + 1));
  }
  const auto colon = host.find(':');
  if (colon != std::string_view::npos && host.find(':', colon + 1) == std::string_view::npos) {
    return std::string(host.substr(0, colon));
  }
  return std::string(host);
}

// users_ is built from settings_, so settings_ has to be initialised before it; the parameter
// itself has been moved from by then.
Api::Api(DataStore& store, ApiSettings settings)
    : store_(store), settings_(std::move(settings)), users_(store, settings_.sessions, settings_.clock) {
  // Both limiters are created together or not at all, and rate_limiter_bytes() depends on that.
  // With limits disabled the write quotas stay null too.
  if (settings_.rate_limits.enabled) {
    address_limiter_ = std::make_unique<RateLimiter>(settings_.rate_limits.per_address);
    session_limiter_ = std::make_unique<RateLimiter>(settings_.rate_limits.per_session);
    // A quota an hour, of which ten minutes' worth may come at once.
    auto quota = [](double per_hour) {
      // 60 an hour gives 1/60 a second with a burst of 10; 3 an hour would give a burst of 0.5,
      // raised to 1 so that a single write can pass. Zero or less means no quota, which
      // admit_write() sees as null.
      return per_hour > 0 ? std::make_unique<RateLimiter>(RateLimit{per_hour / 3600.0, std::max(per_hour / 6.0, 1.0)})
                          : nullptr;
    };
    create_quota_ = quota(settings_.writes.creates_per_hour);
    sign_up_quota_ = quota(settings_.writes.sign_ups_per_hour);
  }
}

// Returns normally to admit and throws to refuse. The disk is checked before the quota, so a write
// refused for lack of room does not use up the address's share.
void Api::admit_write(const ApiRequest& request, RateLimiter* quota, const char* what) const {
  const WriteLimits& w = settings_.writes;
  if (!w.disk_path.empty()) {
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::steady_clock::now().time_since_epoch()).count();
    auto checked = free_checked_.load(std::memory_order_relaxed);
    // About once a second one thread wins this exchange and measures the disk; the others go on
    // with the stored figure. Zero stands for not measured yet.
    if ((checked == 0 || now - checked > 1'000'000'000) && free_checked_.compare_exchange_strong(checked, now)) {
      // If statvfs fails this maximum stays, so writes continue when the free room is unknown.
      std::uint64_t free = UINT64_MAX;
      if (w.free_bytes) {
        free = w.free_bytes(w.disk_path);
      } else {
        struct statvfs fs {};
        // f_bavail counts the blocks open to unprivileged users, in units of f_frsize. The cast
        // comes first so that the product is computed in 64 bits.
        if (::statvfs(w.disk_path.c_str(), &fs) == 0) free = static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
      }
      free_bytes_.store(free, std::memory_order_relaxed);
    }
    if (free_bytes_.load(std::memory_order_relaxed) < w.disk_reserve_bytes) {
      throw StorageFull("the disk has less free room than the reserve");
    }
  }
  if (quota != nullptr) {
    const auto now = settings_.steady_clock ? settings_.steady_clock() : RateLimiter::Clock::now();
    // take() returns a wait when it refuses, so a value here means the quota is spent.
    if (quota->take(request.remote_address, now)) {
      throw ApiError("E429001", std::string("Too many ") + what + " from this address this hour.");
    }
  }
}

void Api::check_class_write(const std::string& class_name, const nlohmann::json& body) const {
  const auto& open = settings_.writes.open_classes;
  const bool is_open = std::find(open.begin(), open.end(), class_name) != open.end();
  // A class with a schema entry must match it. One without is refused only if the schema lists
  // classes and this one is not among the open ones; a schema that lists none leaves all names
  // open.
  if (settings_.schema.has(class_name)) {
    settings_.schema.check(class_name, body);
  } else if (!is_open && settings_.schema.lists_classes()) {
    throw errors::class_not_open(class_name);
  }
}

void Api::check_object_size(const std::string& class_name, const nlohmann::json& members) const {
  const std::size_t limit =
      settings_.schema.has(class_name) ? settings_.writes.object_bytes : settings_.writes.open_object_bytes;
  // Measured on the serialised JSON, so names, quotes and punctuation count towards the limit.
  if (json_text(members).size() > limit) throw errors::object_too_large(limit);
}

ApiResponse Api::storage_full(const std::exception& e) const {
  request_failures().report(spdlog::level::err, "storage full", std::string("writes refused: ") + e.what());
  ApiResponse r = error_response(errors::storage_full());
  // Replaces the status that error_response() took from the error.
  r.status = 503;
  r.headers.emplace_back("Retry-After", "60");
  return r;
}

// An empty result means go ahead. Asking also takes from the address's bucket, so it must happen
// once per request.
std::optional<ApiResponse> Api::rate_limited(const ApiRequest& request) const {
  if (!address_limiter_) return std::nullopt;
  const auto now = settings_.steady_clock ? settings_.steady_clock() : RateLimiter::Clock::now();
  const auto wait = address_limiter_->take(request.remote_address, now);
  if (!wait) return std::nullopt;
  return too_many(*wait);
}

// Keyed by the session's id, known once the store has confirmed the token.
std::optional<ApiResponse> Api::session_rate_limited(const std::string& session_id) const {
  if (!session_limiter_) return std::nullopt;
  const auto now = settings_.steady_clock ? settings_.steady_clock() : RateLimiter::Clock::now();
  const auto wait = session_limiter_->take(session_id, now);
  if (!wait) return std::nullopt;
  return too_many(*wait);
}

std::size_t Api::rate_limiter_bytes() const {
  return address_limiter_ ? address_limiter_->bytes() + session_limiter_->bytes() : 0;
}

nlohmann::json Api::read_body(const ApiRequest& request) const {
  // The size is tested first, so an oversized body is refused without being parsed.
  if (request.body.size() > settings_.max_body_bytes) throw errors::too_large();
  nlohmann::json body = parse_json_limited(request.body);
  check_members_body(body);
  return body;
}

ApiResponse Api::sign_in(const ApiRequest& request) const {
  if (request.method != "POST") throw errors::method_not_allowed();
  if (request.body.size() > settings_.max_body_bytes) throw errors::too_large();
  // The disk and quota check goes along as a callback that refuses by throwing; users_ decides
  // when it runs.
  const auto signed_in = users_.sign_in(parse_json_limited(request.body),
                                        [&] { admit_write(request, sign_up_quota_.get(), "sign-ups"); });
  ApiResponse r;
  r.status = signed_in.created ? 201 : 200;
  r.body = json_text({{"objectId", signed_in.object_id},
                      {"createDate", signed_in.create_date},
                      {"sessionToken", signed_in.session_token}});
  if (signed_in.created) r.headers.emplace_back("Location", std::string(kUsersPath) + "/" + signed_in.object_id);
  return r;
}

void Api::serve_ads(const std::filesystem::path& folder) { ads_ = std::make_unique<AdsApi>(folder, settings_.clock); }
// Does nothing until serve_ads() has been called.
void Api::reload_ads() {
  if (ads_) ads_->reload();
}

// Defined here because destroying ads_ needs the complete AdsApi type, which ads_api.h provides to
// this file.
Api::~Api() = default;

// Returns normally for a properly signed request and throws otherwise. Key, timestamp and
// signature are checked in that order, so the hashing is left until the cheaper tests have passed.
void Api::authenticate(const ApiRequest& request, std::string_view raw_path, std::string_view raw_query) const {
  if (!request.app_key || !constant_time_equals(*request.app_key, settings_.app_key)) {
    throw errors::no_such_application();
  }
  if (!request.timestamp) throw errors::bad_timestamp("X-NCMB-Timestamp is missing");
  const auto stamp = parse_timestamp(*request.timestamp);
  if (!stamp) throw errors::bad_timestamp("X-NCMB-Timestamp is not yyyy-MM-ddTHH:mm:ss.fffZ");
  // Request stamps carry milliseconds, so the clock is cut to the same precision before comparing.
  const auto now = std::chrono::floor<std::chrono::milliseconds>(settings_.clock ? settings_.clock() : Clock::now());
  // The smaller is taken from the larger, so a client clock that is ahead is treated like one that
  // is behind.
  const auto skew = *stamp > now ? *stamp - now : now - *stamp;
  if (skew > settings_.timestamp_window) throw errors::bad_timestamp("X-NCMB-Timestamp is outside the allowed window");

  if (!request.signature) throw errors::bad_signature();
  const auto pairs = split_raw_query(raw_query);
  // The signed host is the one the client addressed; clients differ on whether the port is
  // part of it. The timestamp is signed as sent, which for the game means with "%3A" for
  // every colon; the HTTP layer may hand the header over decoded, so both forms are tried.
  const std::string bare_host = host_without_port(request.host);
  std::vector<std::string> hosts = {request.host};
  if (bare_host != request.host) hosts.push_back(bare_host);
  std::vector<std::string> stamps = {*request.timestamp};
  for (const auto& form : timestamp_forms(*request.timestamp)) {
    // The stamp as sent is already first in the list, so an equal form is skipped to avoid
    // computing the same signature twice.
    if (form != stamps.front()) stamps.push_back(form);
  }
  bool match = false;
  // Walks all pairs of host and stamp with one index: with two of each, 0 to 3 give (0,0), (0,1),
  // (1,0) and (1,1). It stops at the first match, and at most six are tried.
  for (std::size_t i = 0; i < hosts.size() * stamps.size() && !match; ++i) {
    const auto expected = compute_signature(request.method, hosts[i / stamps.size()], raw_path,
                                            stamps[i % stamps.size()], settings_.app_key, pairs, settings_.client_key);
    match = constant_time_equals(expected, *request.signature);
  }
  if (!match) throw errors::bad_signature();
}

ApiResponse Api::version_file(const ApiRequest& request) const {
  if (request.method != "GET" && request.method != "HEAD") throw errors::method_not_allowed();
  // Opened anew for each request, so a changed file is served without a restart.
  std::ifstream in(settings_.version_file, std::ios::binary);
  if (!in) throw errors::no_data();
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw errors::no_data();
  ApiResponse r;
  r.body = std::move(text).str();
  r.content_type = "text/plain; charset=utf-8";
  return r;
}

// Expects an authenticated request; `user` is empty when it came without a session.
ApiResponse Api::route(const ApiRequest& request, std::string_view raw_path, std::string_view raw_query,
                       const std::optional<std::string>& user) const {
  if (raw_path == kUsersPath) return sign_in(request);
  const std::string_view prefix = kApiPrefix;
  if (raw_path.substr(0, prefix.size()) != prefix) throw errors::no_such_path();
  std::string_view rest = raw_path.substr(prefix.size());
  const auto slash = rest.find('/');
  // "Score/abc" gives the class "Score" and the id "abc"; without a slash the whole rest is the
  // class name and the request concerns the collection.
  const std::string class_name(rest.substr(0, slash));
  if (!is_valid_name(class_name)) throw errors::no_such_path();
  const bool has_id = slash != std::string_view::npos;
  const std::string object_id = has_id ? std::string(rest.substr(slash + 1)) : std::string();
  if (has_id && object_id.find('/') != std::string::npos) throw errors::no_such_path();
  if (has_id && !is_valid_object_id(object_id)) {
    // A malformed id cannot name a stored object, so the store is not asked. The method is judged
    // first, which keeps the answer for a wrong method the same as for a valid id.
    if (request.method != "GET" && request.method != "PUT") throw errors::method_not_allowed();
    throw errors::no_data();
  }

  ApiResponse r;
  if (!has_id) {
    if (request.method == "GET") {
      r.body = store_.query_json(parse_query(class_name, decode_query(raw_query)));
    } else if (request.method == "POST") {
      nlohmann::json body = read_body(request);
      check_class_write(class_name, body);
      // What a player creates is the player's: others read it, only its owner writes it.
      if (user && !body.contains("acl")) body["acl"] = owner_acl(*user);
      // Measured after the owner's ACL has been added, so the limit covers what is stored.
      check_object_size(class_name, body);
      // Last before the write: a body refused for its shape, class or size does not spend the
      // create quota.
      admit_write(request, create_quota_.get(), "creates");
      const auto created = store_.create(class_name, body);
      r.status = 201;
      r.body = json_text({{"createDate", created.create_date}, {"objectId", created.object_id}});
      r.headers.emplace_back("Location", std::string(kApiPrefix) + class_name + "/" + created.object_id);
    } else {
      throw errors::method_not_allowed();
    }
  } else {
    if (request.method == "GET") {
      auto object = store_.get_json(class_name, object_id);
      if (!object) throw errors::no_data();
      r.body = std::move(*object);
    } else if (request.method == "PUT") {
      const nlohmann::json body = read_body(request);
      check_class_write(class_name, body);
      check_object_size(class_name, body);
      // Updates have no hourly quota, so the null leaves just the disk check.
      admit_write(request, nullptr, "writes");
      const bool changes_acl = body.contains("acl");
      // Checked inside the write's transaction: no other write comes between.
      auto check = [&](const nlohmann::json& stored) {
        // Throwing from this callback is how the update is refused.
        if (!may_write(stored, user)) throw errors::no_access();
        // Taking over a public object would lock its player out.
        if (changes_acl && !owns(stored, user)) throw errors::no_access();
        // Sent members replace stored ones of the same name and the rest stay: {"a":1,"b":2}
        // updated with {"b":3} becomes {"a":1,"b":3}. The merged object is measured again, since
        // many small updates could otherwise grow it past the limit.
        nlohmann::json after = stored;
        for (const auto& [name, value] : body.items()) after[name] = value;
        check_object_size(class_name, after);
      };
      r.body = json_text({{"updateDate", store_.update(class_name, object_id, body, check)}});
    } else {
      throw errors::method_not_allowed();
    }
  }
  return r;
}

ApiResponse Api::handle(const ApiRequest& request) const {
  if (auto r = answer_from_memory(request)) return std::move(*r);
  return handle_storage(request);
}

// An empty result means the request needs storage and should go to handle_storage(). The address
// limit is charged here.
std::optional<ApiResponse> Api::answer_from_memory(const ApiRequest& request) const {
  return serve(request, true, true);
}

// The dereference holds because an empty result comes only from the memory_only branch of serve().
// No address limit is applied, so the caller must have gone through answer_from_memory() first.
ApiResponse Api::handle_storage(const ApiRequest& request) const { return *serve(request, false, false); }

std::optional<ApiResponse> Api::query_from_memory(const ApiRequest& request, std::string_view raw_path,
                                                  std::string_view raw_query) const {
  const std::string_view prefix = kApiPrefix;
  // Whatever is not a class query is left to the storage pass, which also produces the proper
  // error for it.
  if (request.method != "GET" || raw_path.substr(0, prefix.size()) != prefix) return std::nullopt;
  const std::string class_name(raw_path.substr(prefix.size()));
  if (!is_valid_name(class_name)) return std::nullopt;
  auto body = store_.query_json_from_memory(parse_query(class_name, decode_query(raw_query)));
  // The store has no answer in memory, which is not an error.
  if (!body) return std::nullopt;
  ApiResponse r;
  r.body = std::move(*body);
  return r;
}

std::optional<ApiResponse> Api::serve(const ApiRequest& request, bool memory_only, bool rate_limit) const {
  try {
    const std::string_view target = request.target;
    // The path and query stay undecoded, because the signature is computed over them as sent.
    const auto question = target.find('?');
    const std::string_view raw_path = target.substr(0, question);
    const std::string_view raw_query = question == std::string_view::npos ? std::string_view() : target.substr(question + 1);
    // Comes before authentication, so requests with a bad signature count against their address
    // too.
    if (rate_limit) {
      if (auto limited = rate_limited(request)) return std::move(*limited);
    }
    if (raw_path == kVersionFilePath) return version_file(request);
    if (ads_ && raw_path.substr(0, std::string_view(kAdsPathPrefix).size()) == kAdsPathPrefix)
      return ads_->handle(request, raw_path, [&] { authenticate(request, raw_path, raw_query); });
    // A request that goes on to storage is authenticated in both passes, so handle_storage() does
    // not depend on the first pass for it.
    authenticate(request, raw_path, raw_query);
    // A session is looked up in storage.
    if (memory_only) return request.session_token ? std::nullopt : query_from_memory(request, raw_path, raw_query);
    // Only a signed request with a session the store knows takes a session's bucket: anything
    // else would let made-up tokens grow the table.
    std::optional<std::string> user;
    if (request.session_token) {
      auto session = users_.session_of(*request.session_token);
      if (!session) throw errors::bad_session();
      if (auto limited = session_rate_limited(session->id)) return std::move(*limited);
      user = std::move(session->user);
    }
    return route(request, raw_path, raw_query, user);
  } catch (const ApiError& e) {
    // The first matching handler wins, so the specific types have to stand before std::exception.
    return error_response(e);
  } catch (const StorageFull& e) {
    return storage_full(e);
  } catch (const StorageTimeout& e) {
    request_failures().report(spdlog::level::warn, "query budget", std::string("a query was stopped: ") + e.what());
    ApiResponse r = error_response(errors::query_too_long());
    r.headers.emplace_back("Retry-After", "5");
    return r;
  } catch (const StorageUnavailable& e) {
    request_failures().report(spdlog::level::warn, "storage unavailable", std::string("the database does not answer: ") + e.what());
    ApiResponse r = error_response(errors::storage_busy());
    r.headers.emplace_back("Retry-After", "5");
    return r;
  } catch (const std::exception& e) {
    // The query is cut off, so its values stay out of the log.
    const std::string path = request.target.substr(0, request.target.find('?'));
    // One line per cause a minute: an outage fails every request the same way.
    request_failures().report(spdlog::level::err, request.method + " " + std::string(e.what()).substr(0, 48),
                              request.method + " " + path.substr(0, 128) + ": " + e.what());
    // The cause goes to the log; the client gets the general internal error.
    return error_response(errors::internal());
  }
}

}  // namespace server
