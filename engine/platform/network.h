#pragma once
// The platform's report of whether some network is available. Only a hint: requests can still
// fail, and a reachable network says nothing about the backend.
#include <functional>
#include <optional>

namespace engine::network {

// forced value if set; else true when the backend is on this machine (set_backend_is_loopback)
// or some interface other than loopback is up with an address.
bool reachable();

// The backend runs on this machine (the embedded server): reachable without any network.
void set_backend_is_loopback(bool loopback);
bool backend_is_loopback();

// Overrides the report (the offline/online script commands); nullopt goes back to the real one.
void force(std::optional<bool> value);
std::optional<bool> forced();

// The interface check on its own (getifaddrs).
bool has_network_interface();
// Replaces the interface check, for tests; an empty function restores getifaddrs.
void set_interface_probe(std::function<bool()> probe);

}  // namespace engine::network
