/*
 * Turns an anonymous id into a user and a session token, and a token back into its user. Three
 * kinds of record work together: the sign-in record, keyed by the hash of the id, names the user
 * and lists the sessions; a session record, keyed by the hash of the token, names the user again.
 * sign_in finds or creates the first two, then issues a token, trims the list and sweeps a few old
 * sessions, while session_of checks a token and notes the day of its use. Days since the epoch are
 * the unit for all expiry, and the sweep's position is state shared between calls under a mutex.
 */
#include "server/api/users.h"

#include "server/base/api_error.h"
#include "server/base/random.h"
#include "server/base/timestamp.h"

#include <openssl/evp.h>

#include <algorithm>
#include <stdexcept>

namespace server {

namespace {

// In bytes. The error text in sign_in spells the number out, so change both together.
constexpr std::size_t kMaxAnonymousId = 128;
// well_formed_session_token derives its length from this, so another value makes it refuse the
// tokens already given out.
constexpr std::size_t kSessionTokenBytes = 32;  // 256 bits from the system's CSPRNG

// Excludes the space as well as control bytes. An empty string passes, so the caller tests for
// that itself.
bool printable_ascii(const std::string& s) {
  for (unsigned char c : s) {
    if (c < 0x21 || c > 0x7E) return false;
  }
  return true;
}

}  // namespace

// Writes the high half of each byte first, so 0x4f becomes "4f" and the 32 bytes give 64
// characters. Stored records are found by this exact text; a change of form would lose them.
std::string sha256_hex(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 failed");
  }
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    out.push_back(hex[digest[i] >> 4]);
    out.push_back(hex[digest[i] & 0xF]);
  }
  return out;
}

nlohmann::json owner_acl(const std::string& user_id) {
  return {{user_id, {{"read", true}, {"write", true}}}, {"*", {{"read", true}}}};
}

// The type is tested before get<bool>(), which throws on anything but a boolean.
bool grants_write(const nlohmann::json& entry) {
  if (!entry.is_object()) return false;
  const auto write = entry.find("write");
  return write != entry.end() && write->is_boolean() && write->get<bool>();
}

// With the ACL from owner_acl for "u1", "*" has no write right, so a request without a session is
// refused, "u1" passes and "u2" does not.
bool may_write(const nlohmann::json& stored_members, const std::optional<std::string>& user) {
  const auto acl = stored_members.find("acl");
  if (acl == stored_members.end() || !acl->is_object() || acl->empty()) return true;
  auto grants = [&](const std::string& who) {
    const auto entry = acl->find(who);
    return entry != acl->end() && entry->is_object() && grants_write(*entry);
  };
  return grants("*") || (user && grants(*user));
}

Users::SignIn Users::sign_in(const nlohmann::json& body, const std::function<void()>& before_write) const {
  const nlohmann::json* id = nullptr;
  // Each step is tested before the next one is indexed: operator[] on a const JSON object is
  // undefined for a missing key.
  if (body.is_object() && body.contains("authData") && body["authData"].is_object() &&
      body["authData"].contains("anonymous") && body["authData"]["anonymous"].is_object() &&
      body["authData"]["anonymous"].contains("id")) {
    id = &body["authData"]["anonymous"]["id"];
  }
  if (id == nullptr) throw errors::bad_request("authData.anonymous.id is missing; only anonymous sign-up is offered");
  if (!id->is_string() || id->get_ref<const std::string&>().empty() ||
      id->get_ref<const std::string&>().size() > kMaxAnonymousId || !printable_ascii(id->get<std::string>())) {
    throw errors::bad_request("authData.anonymous.id must be 1 to 128 printable ASCII characters");
  }
  // The same id must give the same key every time, as that is how a returning client finds its
  // user. Changing the prefix would cut existing ids off from their users.
  const std::string anonymous_key = sha256_hex("anonymous:" + id->get<std::string>());
  // Runs for returning ids too, since the lookup comes only afterwards.
  if (before_write) before_write();

  SignIn out;
  if (auto known = store_.storage().get(kAnonymousClass, anonymous_key)) {
    out.object_id = nlohmann::json::parse(known->members).value("user", "");
    out.create_date = known->create_date;
  } else {
    // The user is created first because the sign-in record must name it. The id itself is left out
    // of the user's authData. Creating the record under the fixed key then decides between
    // simultaneous sign-ups: only one succeeds.
    const auto user = store_.create(kUserClass, nlohmann::json{{"authData", {{"anonymous", nlohmann::json::object()}}}});
    if (store_.create_with_id(kAnonymousClass, anonymous_key, nlohmann::json{{"user", user.object_id}})) {
      out.object_id = user.object_id;
      out.create_date = user.create_date;
      out.created = true;
    } else {
      // Another request with the same id came first; its user is the one.
      const auto winner = store_.storage().get(kAnonymousClass, anonymous_key);
      if (!winner) throw std::runtime_error("a sign-in record vanished");
      out.object_id = nlohmann::json::parse(winner->members).value("user", "");
      out.create_date = winner->create_date;
    }
  }
  // Catches a record without a "user" member, for which value() gave "", before a session is made
  // for nobody.
  if (out.object_id.empty()) throw std::runtime_error("a sign-in record names no user");
  out.session_token = new_session(out.object_id);
  // Read again because a new user's branch holds no record yet, and the session list has to come
  // from the stored one.
  const auto record = store_.storage().get(kAnonymousClass, anonymous_key);
  if (record) keep_few(anonymous_key, nlohmann::json::parse(record->members), sha256_hex(out.session_token));
  sweep(8);
  return out;
}

// The list runs from oldest to newest because new ids are appended. With a limit of 5 and a to e
// stored, adding f drops a and keeps b to f.
void Users::keep_few(const std::string& anonymous_key, const nlohmann::json& sign_in_members,
                     const std::string& session_id) const {
  std::vector<std::string> sessions;
  if (const auto it = sign_in_members.find("sessions"); it != sign_in_members.end() && it->is_array()) {
    for (const auto& s : *it) {
      if (s.is_string()) sessions.push_back(s.get<std::string>());
    }
  }
  sessions.push_back(session_id);
  std::vector<std::string> dropped;
  // At least one is kept, or a limit of 0 would delete the session just issued.
  const std::size_t keep = std::max<std::size_t>(limits_.per_user, 1);
  if (sessions.size() > keep) {
    dropped.assign(sessions.begin(), sessions.end() - static_cast<std::ptrdiff_t>(keep));
    sessions.erase(sessions.begin(), sessions.end() - static_cast<std::ptrdiff_t>(keep));
  }
  store_.update(kAnonymousClass, anonymous_key, nlohmann::json{{"sessions", sessions}});
  store_.remove(kSessionClass, dropped);
}

// Rounds down to whole days: 36 hours after the epoch is day 1.
std::int64_t Users::today() const {
  const auto now = clock_ ? clock_() : Clock::now();
  return std::chrono::floor<std::chrono::days>(now).time_since_epoch().count();
}

// Counts from the last noted use, or from the creation date if there is none. With 365 days
// allowed, a session last used on day 100 is still good on day 465 and expired on day 466. An idle
// limit that is not a whole number of days is cut down to one.
bool Users::expired(const StoredObject& session, std::int64_t day) const {
  if (limits_.idle.count() <= 0) return false;
  // Stays -1 when neither date can be read, and such a session does not expire.
  std::int64_t used = -1;
  const auto members = nlohmann::json::parse(session.members, nullptr, false);
  if (members.is_object() && members.contains("used") && members["used"].is_number_integer()) {
    used = members["used"].get<std::int64_t>();
  } else if (const auto made = parse_timestamp(session.create_date)) {
    used = std::chrono::floor<std::chrono::days>(*made).time_since_epoch().count();
  }
  const auto idle_days = std::chrono::duration_cast<std::chrono::days>(limits_.idle).count();
  return used >= 0 && day - used > idle_days;
}

// Looks at no more than the given number of sessions, so the cost to a sign-in stays bounded. The
// lock also guards sweep_kept_ and is only tried, so no sign-in waits for another's sweep.
void Users::sweep(std::size_t sessions) const {
  if (limits_.idle.count() <= 0) return;
  std::unique_lock lock(sweep_mutex_, std::try_to_lock);
  if (!lock) return;  // another sign-up is sweeping
  // Oldest first, going on past the sessions kept last time; sessions deleted meanwhile by
  // other paths may make it pass over a few, which the next round finds.
  Query q;
  q.class_name = kSessionClass;
  q.order = {{"createDate", false}};
  q.limit = static_cast<std::int64_t>(sessions);
  q.skip = sweep_kept_;
  const auto found = store_.storage().find(q);
  const auto day = today();
  std::vector<std::string> gone;
  for (const auto& s : found) {
    if (expired(s, day)) gone.push_back(s.object_id);
  }
  // Only the survivors count, because deleted records no longer take up a place in the order. From
  // 16, a full batch of 8 with 3 expired moves on to 21. A short batch means the end was reached,
  // so the next sweep starts from the oldest again.
  sweep_kept_ = found.size() < sessions ? 0 : sweep_kept_ + static_cast<std::int64_t>(found.size() - gone.size());
  store_.remove(kSessionClass, gone);
}

// Creation fails if the hash is already taken, and a fresh token is then tried. The plain token
// exists only in the return value; the record holds its hash.
std::string Users::new_session(const std::string& user_id) const {
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::string token = random_hex_key(kSessionTokenBytes);
    if (store_.create_with_id(kSessionClass, sha256_hex(token), nlohmann::json{{"user", user_id}})) return token;
  }
  throw std::runtime_error("no free session token");
}

bool well_formed_session_token(std::string_view text) {
  if (text.size() != kSessionTokenBytes * 2) return false;
  return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::optional<Users::Session> Users::session_of(const std::string& session_token) const {
  if (!well_formed_session_token(session_token)) return std::nullopt;
  Session out{sha256_hex(session_token), {}};
  auto session = store_.storage().get(kSessionClass, out.id);
  if (!session) return std::nullopt;
  const auto day = today();
  // Checked before the use is noted below; otherwise an expired session would be renewed by the
  // request that should end it.
  if (expired(*session, day)) {
    store_.remove(kSessionClass, {out.id});
    return std::nullopt;
  }
  auto members = nlohmann::json::parse(session->members);
  out.user = members.value("user", "");
  if (out.user.empty()) return std::nullopt;
  // The last use, kept to the day: one write a day for a session in use.
  if (limits_.idle.count() > 0 && (!members.contains("used") || !members["used"].is_number_integer() ||
                                   members["used"].get<std::int64_t>() < day)) {
    // expired() reads this day back. A session noted on day 200 is written again on day 201 at the
    // earliest, and a clock that steps back does not lower the value.
    store_.update(kSessionClass, out.id, nlohmann::json{{"used", day}});
  }
  return out;
}

}  // namespace server
