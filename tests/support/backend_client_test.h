#pragma once
// The game's REST client through the frame loop, against the real backend embedded on loopback
// HTTPS in a folder of its own: the base of the online tests' fixtures.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/platform/http.h"
#include "engine/platform/network.h"
#include "engine/platform/platform.h"
#include "engine/platform/preference_store.h"
#include "server/server.h"
#include "src/online/ncmb_client.h"
#include "tests/support/step_until.h"
#include "tests/support/temp_dir.h"

namespace bongaro::testing {

class BackendClientTest : public ::testing::Test {
 protected:
  // The backend, on a free port, in a fresh folder.
  void start_backend() {
    server::ServerOptions options;
    options.data_dir = backend_dir.path();
    options.io_threads = 2;
    backend.start(options);
    backend_started_ = true;
  }
  // The network as the game sees it with its backend on this machine.
  static void use_loopback_network() {
    engine::network::force(std::nullopt);
    engine::network::set_backend_is_loopback(true);
  }
  // A client on `o` that talks to the started backend.
  NCMBTest& add_client(engine::Object* o) {
    auto& client = o->add<NCMBTest>();
    client.settings = {backend.app_key(), backend.client_key(), "127.0.0.1:" + std::to_string(backend.port()),
                       backend.cert_path().string(), {}};
    return client;
  }

  // Calls cut short, the network and the preferences as they were, and the backend stopped.
  void TearDown() override {
    engine::http::cancel_all();
    engine::network::force(std::nullopt);
    engine::network::set_backend_is_loopback(false);
    engine::set_preferences(nullptr);
    if (backend_started_) backend.stop();
  }

  // Frames until `done` holds; false when `deadline` of real time passes first.
  template <class Done>
  bool run_until(Done&& done, std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
    return step_until(engine, std::forward<Done>(done), deadline, frame_pause);
  }

  TempDir backend_dir{"embedded-backend"};  // made before the backend, removed after it
  server::EmbeddedServer backend;
  engine::Engine engine;
  // Real time between the frames of run_until: the shorter, the more frames an answer takes.
  std::chrono::microseconds frame_pause = std::chrono::milliseconds(1);

 private:
  bool backend_started_ = false;
};

}  // namespace bongaro::testing
