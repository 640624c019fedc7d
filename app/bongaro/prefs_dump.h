#pragma once
#include <map>
#include <string>

#include "engine/platform/preference_store.h"

namespace bongaro::app {

// Every stored key with its type and value, as one JSON object:
// {"key":{"type":"int"|"float"|"text","value":...},...}. A float that is not finite is null.
std::string dump_preferences(const std::map<std::string, engine::PreferenceStore::Value>& values);

}  // namespace bongaro::app
