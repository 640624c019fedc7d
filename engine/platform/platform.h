#pragma once
// Wires the device services into the frame loop.
#include "engine/core/engine.h"

namespace engine::platform {

// Registers the network-phase hook that moves HTTP transfers on and delivers finished ones, then
// runs the callbacks posted to the main thread (ads, consent), once per frame; while the app is
// away, transfers only move on and nothing is delivered. Returns the hook, for remove_hook().
HookId install(Engine& engine);

// Flushes the preference store once per `interval_seconds` of game time when something in it
// changed, so a crash or a power cut costs seconds of progress rather than a session. A flush that
// fails is tried again after twice the wait (at most a minute), then at the interval once one works.
HookId install_preference_autosave(Engine& engine, float interval_seconds);

// For a clean quit: flushes the preference store and drops pending requests and posted callbacks (none of them runs).
void shutdown();

}  // namespace engine::platform
