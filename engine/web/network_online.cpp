// A browser page cannot list interfaces; the browser says whether it is online.
#include <emscripten.h>

#include "engine/platform/network.h"

namespace engine::network {

bool has_network_interface() {
  // clang-format off
  return EM_ASM_INT({ return (typeof navigator === "undefined" || navigator.onLine !== false) ? 1 : 0; }) != 0;
  // clang-format on
}

}  // namespace engine::network
