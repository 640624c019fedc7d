// The desktop's interface check: some interface other than loopback is up with an address.
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "engine/core/log.h"
#include "engine/platform/network.h"

namespace engine::network {

bool has_network_interface() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) {
    log::warn("network: cannot list interfaces: {}", std::strerror(errno));
    return false;
  }
  bool found = false;
  for (ifaddrs* i = list; i != nullptr && !found; i = i->ifa_next) {
    if (i->ifa_addr == nullptr) continue;
    int family = i->ifa_addr->sa_family;
    if (family != AF_INET && family != AF_INET6) continue;
    unsigned flags = i->ifa_flags;
    found = (flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK);
  }
  freeifaddrs(list);
  return found;
}

}  // namespace engine::network
