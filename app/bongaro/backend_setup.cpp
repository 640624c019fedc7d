/*
 * Decides which backend the game uses and publishes its host, keys and CA file through
 * set_backend_settings. setup_backend first clears the previous choice with stop_backend, then
 * follows one path: offline, a named server, the page's own origin in a browser build, or an
 * embedded server elsewhere. A named URL must pass backend_host before anything is set, and its
 * failures come back as text, while an embedded server that does not start only leaves the game
 * offline. The embedded server reads its time from an atomic that the frame loop keeps filling.
 */
#include "app/bongaro/backend_setup.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/platform/folders.h"
#include "engine/platform/network.h"
#if defined(__EMSCRIPTEN__)
#include "engine/web/page.h"
#else
#include "server/base/key_files.h"
#include "server/server.h"
#endif
#include "src/build_settings.h"
#include "src/game/game_settings.h"
#include "src/online/online_bongaro_setup.h"

namespace bongaro::app {
namespace {

#if !defined(__EMSCRIPTEN__)
// Holds the one embedded server: null until use_embedded_server has started it, and null again
// after stop_backend. It is returned by reference so that those two can fill and empty it.
std::unique_ptr<server::EmbeddedServer>& embedded() {
  static std::unique_ptr<server::EmbeddedServer> instance;
  return instance;
}

// The game's UTC clock as the embedded server sees it. The game's clock may be simulated (headless
// runs advance it with game time), and the server checks request timestamps against its own
// clock, so it reads the game's; the frame loop publishes it here, where server threads may read.
std::atomic<std::int64_t>& published_clock() {
  static std::atomic<std::int64_t> ticks{0};
  return ticks;
}
void publish_clock() { published_clock().store(engine::utc_now().time_since_epoch().count()); }
// Rebuilds a time from the bare tick count, so publish_clock must store ticks of the system
// clock's own duration.
std::chrono::system_clock::time_point read_clock() {
  return std::chrono::system_clock::time_point(std::chrono::system_clock::duration(published_clock().load()));
}
#endif

// An unset variable and an empty one give the same empty string, which the callers take as "not
// set".
std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

bool is_loopback_host(const std::string& host_port) {
  std::string host = host_port;
  // An IPv6 address has colons of its own, so its brackets are removed instead of cutting at the
  // first colon: "[::1]:8443" gives "::1".
  if (!host.empty() && host.front() == '[') {
    host = host.substr(1, host.find(']') - 1);
  } else if (auto colon = host.find(':'); colon != std::string::npos) {
    host.erase(colon);
  }
  return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

bool host_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

// The client key of another server: from an owner-only file, else from the environment.
std::string other_client_key(std::string* error) {
  const std::string file = env("BONGARO_CLIENT_KEY_FILE");
#if defined(__EMSCRIPTEN__)
  if (!file.empty()) {
    *error = "a browser page has no key files; the page hands BONGARO_CLIENT_KEY over";
    return {};
  }
#else
  // Once a key file is named, it alone decides: a failure returns an empty key with the reason and
  // does not fall back to BONGARO_CLIENT_KEY.
  if (!file.empty()) {
    // Tested before the file is read, so a key that other users can read is refused and not used.
    if (server::readable_by_others(file)) {
      *error = "the client key file " + file + " can be read by other users; restrict it to its owner (chmod 600)";
      return {};
    }
    try {
      return server::read_key_file(file);
    } catch (const std::exception& e) {
      *error = e.what();
      return {};
    }
  }
#endif
  std::string key = env("BONGARO_CLIENT_KEY");
  if (key.empty()) *error = "no client key: set BONGARO_CLIENT_KEY_FILE (an owner-only file) or BONGARO_CLIENT_KEY";
  return key;
}

std::string use_other_server(const std::string& url) {
  std::string why;
  NCMBSettings settings;
  // The address and both keys are checked before any shared state changes, so each early return
  // leaves the game without a backend, as stop_backend left it.
  settings.apiHost = backend_host(url, &why);
  if (settings.apiHost.empty()) return "backend " + url + ": " + why;
  settings.applicationKey = env("BONGARO_APP_KEY");
  // The environment's key wins over the one built in.
  if (settings.applicationKey.empty()) settings.applicationKey = build::kAppKey;
  if (settings.applicationKey.empty())
    return "backend " + url + ": no application key (set BONGARO_APP_KEY or build with BONGARO_APP_KEY)";
  settings.clientKey = other_client_key(&why);
  if (settings.clientKey.empty()) return "backend " + url + ": " + why;
  settings.caFile = env("BONGARO_BACKEND_CA_FILE");
  engine::network::set_backend_is_loopback(is_loopback_host(settings.apiHost));
  // As with the embedded server: unless the build names the maker's server, the backend serves
  // the version file, so its operator can block a version.
  if (game_settings().version_host.empty()) {
    game_settings().version_host = settings.apiHost;
    game_settings().version_scheme = "https";
    game_settings().version_ca_file = settings.caFile;
  }
  engine::log::info("backend: {}", url);
  // Moved from last, because the version settings above copy the host and CA file out of it.
  set_backend_settings(std::move(settings));
  return {};
}

#if defined(__EMSCRIPTEN__)
// A page plays against the server that serves it: no request leaves its origin.
std::string use_page_origin() {
  const std::string origin = engine::web::page_origin();
  // An empty result counts as success here: no settings are published, and the game plays offline.
  if (origin.empty()) {
    engine::log::warn("backend: the page has no origin of its own (opened from a file); playing offline");
    return {};
  }
  return use_other_server(origin);
}
#else
void use_embedded_server(engine::Engine& engine) {
  // Published once before the server starts, since the hook first runs with a later frame and the
  // server would otherwise read the initial 0, which is 1970.
  publish_clock();
  engine.add_hook(engine::Phase::input, publish_clock);
  server::ServerOptions options;
  options.data_dir = engine::data_dir() / "backend";
  options.app_key = build::kAppKey;
  options.io_threads = 2;  // one player's requests
  options.rate_limits.enabled = false;  // one player on this machine
  options.clock = read_clock;
  // Kept in a local until it has started: if start throws, the object is destroyed on return and
  // embedded() stays null.
  auto backend = std::make_unique<server::EmbeddedServer>();
  try {
    backend->start(std::move(options));
  } catch (const std::exception& e) {
    engine::log::error("backend: the embedded server did not start ({}); playing offline", e.what());
    return;
  }
  NCMBSettings settings;
  // Keys, port and certificate path are asked of the server only after start has returned.
  settings.applicationKey = backend->app_key();
  settings.clientKey = backend->client_key();
  settings.apiHost = "127.0.0.1:" + std::to_string(backend->port());
  settings.caFile = backend->cert_path().string();
  engine::network::set_backend_is_loopback(true);
  // Unless the build names the maker's server, the embedded one serves the version file too, so
  // an operator can block a version by writing it into the backend's data folder.
  if (game_settings().version_host.empty()) {
    game_settings().version_host = settings.apiHost;
    game_settings().version_scheme = "https";
    game_settings().version_ca_file = settings.caFile;
  }
  engine::log::info("backend: embedded server at {} (data in {})", backend->base_url(),
                    (engine::data_dir() / "backend").string());
  set_backend_settings(std::move(settings));
  embedded() = std::move(backend);
}
#endif

}  // namespace

// Checks the URL by hand and returns the rest as written, with brackets and port kept. The scheme
// must be lower case, and error must not be null, since each refusal writes to it.
std::string backend_host(const std::string& url, std::string* error) {
  const std::string scheme = "https://";
  if (url.rfind(scheme, 0) != 0) {
    *error = "the game reaches its backend over https:// only";
    return {};
  }
  std::string rest = url.substr(scheme.size());
  // Drops one final slash only; a second one stays and is refused below as something other than a
  // port.
  if (!rest.empty() && rest.back() == '/') rest.pop_back();
  std::size_t i = 0;
  if (!rest.empty() && rest.front() == '[') {
    const auto close = rest.find(']');
    // close == 1 is the empty pair "[]". The loop below checks only which characters occur, not
    // whether they form a valid address.
    if (close == std::string::npos || close == 1) {
      *error = "a bracketed address needs its closing bracket";
      return {};
    }
    for (std::size_t j = 1; j < close; ++j) {
      const char c = rest[j];
      if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':')) {
        *error = "not an IPv6 address";
        return {};
      }
    }
    i = close + 1;
  } else {
    while (i < rest.size() && host_char(rest[i])) ++i;
    if (i == 0) {
      *error = "no host name";
      return {};
    }
  }
  if (i < rest.size()) {
    // For "example.org:8443", i is 11 and the length 16, which leaves 16 - 11 - 1 = 4 port digits.
    // Allowing at most five keeps the sum below under 100000, so it cannot overflow.
    if (rest[i] != ':' || i + 1 == rest.size() || rest.size() - i - 1 > 5) {
      *error = "only a host and a port may follow https:// (no path, query or user)";
      return {};
    }
    long port = 0;
    for (std::size_t j = i + 1; j < rest.size(); ++j) {
      if (rest[j] < '0' || rest[j] > '9') {
        *error = "the port is not a number";
        return {};
      }
      port = port * 10 + (rest[j] - '0');
    }
    if (port < 1 || port > 65535) {
      *error = "the port is not between 1 and 65535";
      return {};
    }
  }
  return rest;
}

std::string setup_backend(const Options& options, engine::Engine& engine) {
  // Run first on every path, so a repeated call cannot leave an older server running or its
  // settings in force.
  stop_backend();
  if (options.no_backend) {
    engine::log::info("backend: none (--no-backend); playing offline");
    return {};
  }
  // The command line's URL wins over the build's; only when both are empty does the platform's
  // default apply.
  const std::string url = !options.backend.empty() ? options.backend : std::string(build::kBackendUrl);
  if (!url.empty()) return use_other_server(url);
#if defined(__EMSCRIPTEN__)
  (void)engine;
  return use_page_origin();
#else
  use_embedded_server(engine);
  return {};
#endif
}

void stop_backend() {
  // The settings go before the server does, so they do not name a server that has already stopped.
  set_backend_settings(std::nullopt);
  engine::network::set_backend_is_loopback(false);
#if !defined(__EMSCRIPTEN__)
  embedded().reset();
#endif
}

#if defined(__EMSCRIPTEN__)
server::EmbeddedServer* embedded_backend() { return nullptr; }
#else
// The pointer stays owned by embedded() and is invalid after stop_backend or another
// setup_backend.
server::EmbeddedServer* embedded_backend() { return embedded().get(); }
#endif

}  // namespace bongaro::app
