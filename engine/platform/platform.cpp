#include "engine/platform/platform.h"

#include <algorithm>
#include <memory>

#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/platform/http.h"
#include "engine/platform/main_thread.h"
#include "engine/platform/preference_store.h"
#include "engine/platform/share_sheet.h"
#include "engine/platform/store_review.h"

namespace engine::platform {

HookId install(Engine& engine) {
  return engine.add_hook(Phase::network, [] {
    // While the app is away its transfers go on; their answers and the services' callbacks reach
    // it once it runs again.
    const bool away = engine::away();
    if (away) {
      http::transfer();
    } else {
      http::poll();
    }
    // The share sheet and the store review answer from the frame loop, like the network; they are
    // the platform's own and keep running while they are up.
    share::poll();
    review::poll();
    if (!away) run_posted();
  });
}

HookId install_preference_autosave(Engine& engine, float interval_seconds) {
  struct State {
    double next = 0;
    double wait = 0;
  };
  const double interval = std::max(0.1, static_cast<double>(interval_seconds));
  auto state = std::make_shared<State>(State{time().frame_time() + interval, interval});
  return engine.add_hook(Phase::network, [state, interval] {
    const double now = time().frame_time();
    if (now < state->next) return;
    PreferenceStore& store = preferences();
    if (store.has_unsaved_changes()) {
      state->wait = store.flush() ? interval : std::min(60.0, 2 * state->wait);
    }
    state->next = now + state->wait;
  });
}

void shutdown() {
  if (!preferences().flush()) log::error("platform: quitting without the last changes saved");
  http::cancel_all();
  clear_posted();
}

}  // namespace engine::platform
