#pragma once
// Which backend the game's ranking service talks to, chosen by the application before the game
// scene loads, and the wiring of the service into the scene.
#include <optional>

#include "src/online/ncmb_request.h"

namespace engine {
class Object;
}

namespace bongaro {

class OnlineBongaro;

// The backend's address and keys; nullopt plays offline. Kept in memory only.
void set_backend_settings(std::optional<NCMBSettings> settings);
const std::optional<NCMBSettings>& backend_settings();

// The ranking service on `owner`: the one there, or a new one with its REST client (reusing a
// client already on `owner`), configured with backend_settings().
OnlineBongaro& online_bongaro_on(engine::Object* owner);

}  // namespace bongaro
