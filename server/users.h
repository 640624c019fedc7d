#pragma once
// Users and their sessions in the protocol's terms: a client signs up (or in again) with
// anonymous authentication data, a random id of its own making, and gets the user's objectId
// and a session token that later requests carry. Neither the token nor the anonymous id is
// stored: only their SHA-256, as the object ids of the session and sign-in records, so that a
// copy of the database lets nobody act as a player.

#include "server/data_store.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>

namespace server {

inline constexpr const char* kUserClass = "_user";
inline constexpr const char* kSessionClass = "_session";
inline constexpr const char* kAnonymousClass = "_anonymous";

class Users {
 public:
  struct SignIn {
    std::string object_id;
    std::string create_date;
    std::string session_token;
    bool created = false;  // a new user; otherwise the anonymous id's user signed in again
  };

  explicit Users(DataStore& store) : store_(store) {}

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

  DataStore& store_;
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
