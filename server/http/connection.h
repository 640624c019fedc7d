#pragma once
// One connection of the front: requests one after another, each bounded in size and time,
// over TLS when its listener has a context.

#include "server/http/listener_state.h"

#include <memory>
#include <string>

namespace server::front_detail {

// Made counted in (its slot) and unstarted; it counts itself out when it goes.
std::shared_ptr<Session> make_connection(tcp::socket&& socket, ListenerState& listener, std::string address,
                                         Registry& registry, ListenerState::SlotRef slot);

}  // namespace server::front_detail
