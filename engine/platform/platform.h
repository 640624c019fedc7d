#pragma once
// Wires the device services into the frame loop.
#include "engine/core/engine.h"

namespace engine::platform {

// Registers the network-phase hook that moves HTTP transfers on and delivers finished ones, then
// runs the callbacks posted to the main thread (ads, consent), once per frame. Returns the hook, for remove_hook().
HookId install(Engine& engine);

// For a clean quit: flushes the preference store and drops pending requests and posted callbacks (none of them runs).
void shutdown();

}  // namespace engine::platform
