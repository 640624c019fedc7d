#pragma once
// The dialog that asks the player to update: shown by the version gates, hidden when built.
#include <functional>

namespace engine {
class Object;
}

namespace bongaro::scenes {

// Built under `parent` as "dialogVersion", with a store button "storeButton" calling `jump_store`.
engine::Object* build_update_dialog(engine::Object* parent, std::function<void()> jump_store);

}  // namespace bongaro::scenes
