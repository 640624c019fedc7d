#pragma once
#include <string>

#include "engine/platform/preference_store.h"

namespace bongaro::app {

// Every stored key with its type and value, as one JSON object:
// {"key":{"type":"int"|"float"|"text","value":...},...}. A float that is not finite is null.
std::string dump_preferences(const engine::PreferenceStore& store);

}  // namespace bongaro::app
