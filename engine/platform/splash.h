#pragma once
// The platform's own short splash screen at start-up. Scenes that must not start under it wait for
// splash_finished(). It lasts a set length of game time from the start of the run.

namespace engine {

// Default 1 second; 0 skips it.
void set_splash_duration(float seconds);
float splash_duration();
bool splash_finished();

}  // namespace engine
