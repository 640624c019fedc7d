/*
 * Answers whether a network is available from one shared state: a forced value wins, then a
 * loopback backend, then the probe or the interface check.
 */
#include "engine/platform/network.h"

#include "engine/core/log.h"

namespace engine::network {
namespace {

struct State {
  bool backend_loopback = false;
  std::optional<bool> forced;
  std::function<bool()> probe;
  std::optional<bool> last_reported;
};

State& state() {
  static State s;
  return s;
}

}  // namespace

bool reachable() {
  State& s = state();
  bool result;
  if (s.forced) result = *s.forced;
  else if (s.backend_loopback) result = true;
  else result = s.probe ? s.probe() : has_network_interface();
  // An empty optional equals neither true nor false, so the first call logs, and later ones only
  // when the answer changes.
  if (s.last_reported != result) {
    log::info("network: {}", result ? "reachable" : "not reachable");
    s.last_reported = result;
  }
  return result;
}

void set_backend_is_loopback(bool loopback) { state().backend_loopback = loopback; }
bool backend_is_loopback() { return state().backend_loopback; }

void force(std::optional<bool> value) {
  // Logged before the assignment below, because the else branch needs the old value.
  if (value) log::info("network: forced {}", *value ? "online" : "offline");
  else if (state().forced) log::info("network: no longer forced");
  state().forced = value;
}

std::optional<bool> forced() { return state().forced; }

void set_interface_probe(std::function<bool()> probe) { state().probe = std::move(probe); }

}  // namespace engine::network
