#pragma once
// Users and their sessions in the protocol's terms: a client signs up (or in again) with
// anonymous authentication data, a random id of its own making, and gets the user's objectId
// and a session token that later requests carry. Neither the token nor the anonymous id is
// stored: only their SHA-256, as the object ids of the session and sign-in records, so that a
// copy of the database lets nobody act as a player.

#include "server/data/data_store.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace server {

inline constexpr const char* kUserClass = "_user";
inline constexpr const char* kSessionClass = "_session";
inline constexpr const char* kAnonymousClass = "_anonymous";

// How long sessions live: a few per user (each sign-in adds one; the oldest go), and none
// unused for longer than `idle` (its last use is kept to the day). Expired sessions are
// deleted when seen and by a sweep that each sign-up moves a little further.
struct SessionLimits {
  std::size_t per_user = 5;
  std::chrono::hours idle{365 * 24};  // 0: sessions never expire
};

class Users {
 public:
  struct SignIn {
    std::string object_id;
    std::string create_date;
    std::string session_token;
    bool created = false;  // a new user; otherwise the anonymous id's user signed in again
  };

  explicit Users(DataStore& store, SessionLimits limits = {}, std::function<Clock::time_point()> clock = {})
      : store_(store), limits_(limits), clock_(std::move(clock)) {}

  // The body of POST /users: {"authData":{"anonymous":{"id":"..."}}}. Throws ApiError.
  // before_write runs once the body is known good, before anything is written; it may throw
  // to refuse.
  SignIn sign_in(const nlohmann::json& body, const std::function<void()>& before_write = {}) const;

  struct Session {
    std::string id;    // the session record's object id (the token's hash)
    std::string user;  // the user's objectId
  };
  // The session of a token; empty for an unknown token or one not of the form this server
  // gives out, which is refused without asking the store.
  std::optional<Session> session_of(const std::string& session_token) const;

 private:
  std::string new_session(const std::string& user_id) const;
  // Adds a session to the user's list in its sign-in record, deleting the oldest past the limit.
  void keep_few(const std::string& anonymous_key, const nlohmann::json& sign_in_members, const std::string& session_id) const;
  // Days since the epoch, by the clock.
  std::int64_t today() const;
  bool expired(const StoredObject& session, std::int64_t day) const;
  void sweep(std::size_t sessions) const;

  DataStore& store_;
  SessionLimits limits_;
  std::function<Clock::time_point()> clock_;
  mutable std::mutex sweep_mutex_;
  mutable std::int64_t sweep_kept_ = 0;  // sessions the sweep goes on past
};

// Whether text has the form of a session token this server gives out: 64 lowercase hex digits.
bool well_formed_session_token(std::string_view text);

// Lowercase hex of SHA-256.
std::string sha256_hex(std::string_view text);

// The ACL of an object a user creates: the owner writes, everyone reads.
nlohmann::json owner_acl(const std::string& user_id);

// Whether an ACL entry grants write. An ACL stored before rights were checked may hold a
// right that is not a boolean: it grants nothing.
bool grants_write(const nlohmann::json& entry);

// Whether a request by user (empty: no session) may change an object with this ACL. An empty
// or missing ACL is public, as is one that grants "*" write.
bool may_write(const nlohmann::json& stored_members, const std::optional<std::string>& user);

}  // namespace server
