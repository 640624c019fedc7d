#pragma once
// The client side of the signature, for tools that talk to a server: the load generator, the
// end-to-end tests, operators' smoke checks. Mirrors what the game's client sends.

#include "server/base/timestamp.h"

#include <string>
#include <string_view>

namespace server {

// Percent-encodes a query value as the game's client does: a space becomes "+", control and
// non-ASCII bytes and the characters @&;:<>=?"'/\!#%+$,{}|^[]` become "%" and two lowercase
// hexadecimal digits, everything else is copied.
std::string escape_query_value(std::string_view text);

// The timestamp header value: the protocol's form with every ":" sent as "%3A".
std::string client_timestamp(Clock::time_point t);

struct SignedHeaders {
  std::string timestamp;  // X-NCMB-Timestamp
  std::string signature;  // X-NCMB-Signature
};

// Signs a request for target (path, optionally "?" and the already escaped query) on host.
SignedHeaders sign_request(std::string_view method, std::string_view host, std::string_view target,
                           std::string_view app_key, std::string_view client_key, Clock::time_point now);

}  // namespace server
