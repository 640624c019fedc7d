#pragma once
// The backend the game talks to. In order: --no-backend plays offline; --backend URL, else the
// build's backend URL, names another server (its keys come from the environment, see the
// README); otherwise the game starts its own embedded server on 127.0.0.1, with its data, keys
// and certificate in the game's data folder.
#include <string>

#include "app/bongaro/options.h"

namespace engine {
class Engine;
}
namespace server {
class EmbeddedServer;
}

namespace bongaro::app {

// Chooses and prepares the backend and hands its address and keys to the ranking service.
// Returns an error text when the chosen server cannot be used (a bad address, missing keys);
// an embedded server that fails to start is logged and the game plays offline.
std::string setup_backend(const Options& options, engine::Engine& engine);

// Stops the embedded server, if one runs, and forgets the backend.
void stop_backend();

// The embedded server while it runs (tests reach its data store); nullptr otherwise.
server::EmbeddedServer* embedded_backend();

// "host" or "host:port" of an https:// URL with no path beyond "/"; empty and a reason otherwise.
std::string backend_host(const std::string& url, std::string* error);

}  // namespace bongaro::app
