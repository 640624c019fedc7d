#pragma once
// The player's session on the backend: the anonymous user made before the first registration
// and its session token, the credential that lets only this installation write its record.
// Both live in the preference store; the token only sealed (AES-256-GCM under a key derived
// from the client key and the user id), so neither the preference file nor a dump of it shows
// it in the clear.
#include <optional>
#include <string>
#include <string_view>

#include "src/online/ncmb_request.h"

namespace bongaro::online {

inline constexpr const char* kSessionUserKey = "ncmbUserId";
inline constexpr const char* kSessionTokenKey = "ncmbSessionToken";

struct Session {
  std::string user_id;
  std::string token;
};

// Keeps the session (written through; flushed with the next flush of the store).
void save_session(const NCMBSettings& settings, const Session& session);

// The stored token; empty when there is none or it cannot be unsealed (another client key, a
// damaged value).
std::optional<std::string> load_session_token(const NCMBSettings& settings);

// The answer to a sign-up: its objectId and sessionToken, refused with a reason when either is
// missing or unfit for a path or a header.
std::optional<Session> parse_sign_up(std::string_view text, std::string* error = nullptr);

// Whether a failed answer says the server no longer knows this player: the unknown-session error
// (E401001, not about the timestamp) to a request that carried a session token, or "no data"
// (E404001) for the player's own record. A server restored from a backup, or a lost record.
bool answer_disowns_player(std::string_view body, bool sent_session, bool own_record);
// Set by the requests when such an answer arrives; cleared once the player is registered again.
void note_player_disowned();
bool player_disowned();
void clear_player_disowned();
// Forgets the stored session, so the next requests carry no stale token.
void forget_session();

// The sealing itself, apart from the store.
std::string seal_token(const NCMBSettings& settings, const std::string& user_id, const std::string& token);
std::optional<std::string> unseal_token(const NCMBSettings& settings, const std::string& user_id,
                                        const std::string& sealed);

}  // namespace bongaro::online
