#include "engine/platform/platform.h"

#include "engine/core/log.h"
#include "engine/platform/http.h"
#include "engine/platform/preference_store.h"
#include "engine/platform/share_sheet.h"
#include "engine/platform/store_review.h"

namespace engine::platform {

HookId install(Engine& engine) {
  return engine.add_hook(Phase::network, [] {
    http::poll();
    // The share sheet and the store review answer from the frame loop, like the network.
    share::poll();
    review::poll();
  });
}

void shutdown() {
  if (!preferences().flush()) log::error("platform: quitting without the last changes saved");
  http::cancel_all();
}

}  // namespace engine::platform
