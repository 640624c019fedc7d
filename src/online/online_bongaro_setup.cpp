/*
 * Keeps the backend choice in one process-wide optional and wires the ranking service to an object
 * on demand. The choice has to be made before the first wiring, because a new client copies the
 * settings once, when it is added.
 */
#include "src/online/online_bongaro_setup.h"

#include <utility>

#include "engine/core/object.h"
#include "src/online/ncmb_client.h"
#include "src/online/online_bongaro.h"

namespace bongaro {
namespace {

std::optional<NCMBSettings>& chosen() {
  static std::optional<NCMBSettings> settings;
  return settings;
}

}  // namespace

void set_backend_settings(std::optional<NCMBSettings> settings) { chosen() = std::move(settings); }

const std::optional<NCMBSettings>& backend_settings() { return chosen(); }

OnlineBongaro& online_bongaro_on(engine::Object* owner) {
  // An object that already has the service keeps it as it is, so settings changed later do not
  // reach it.
  if (auto* service = owner->get<OnlineBongaro>()) return *service;
  NCMBTest* client = owner->get<NCMBTest>();
  if (!client) {
    client = &owner->add<NCMBTest>();
    // No settings: an empty host, which the service treats as offline.
    if (chosen()) client->settings = *chosen();
  }
  auto& service = owner->add<OnlineBongaro>();
  service.ncmbTest = client;
  return service;
}

}  // namespace bongaro
