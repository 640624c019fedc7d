#pragma once
// The frame loop. One Engine drives the scene graph, routines and time; other modules (input, tweens,
// network, drawing) plug in through phase hooks so this core knows nothing of them.
//
// step(dt):
//   1 input hooks (platform events)
//   2 fixed steps while the accumulator holds one: fixed_update of every active enabled component,
//     then routines waiting for the next fixed step
//   3 update; routines waiting for time, a frame or a condition; tween hooks; late_update
//   4 network hooks
//   5 draw hooks; routines waiting for the end of the frame; due destroys; pending scene load
//
// While the app is away (the last pause notification said paused), game time stands still: no fixed
// step, no routine, no tween, and update / late_update only for components that run while away.
// Input, network and draw hooks still run, and the UTC clock goes on with the frames' length.
#include <cstdint>
#include <functional>

namespace engine {

enum class Phase { input, tween, network, draw };
using HookId = std::uint64_t;

class Engine {
 public:
  // Starts from a clean state: no objects, routines, hooks or scenes; time 0; system clock; default
  // seed. Destroying the Engine tears everything down again (on_disable / on_destroy are called).
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // One frame of `dt` seconds (negative or non-finite counts as 0). Not re-entrant.
  void step(float dt);
  // Frames of `frame_dt` until `seconds` have passed (the last one shorter if needed).
  void run_for(float seconds, float frame_dt);

  // Hooks run in the order they were added. Adding or removing during a phase is safe; a hook added
  // during its own phase first runs in the next frame.
  HookId add_hook(Phase phase, std::function<void()> hook);
  void remove_hook(HookId id);

  // The platform's report: the app goes to (true) or comes back from (false) the background. Sets
  // away(), then calls on_application_pause(paused) on every active, enabled component.
  void send_application_pause(bool paused);
  bool away() const;
  void request_quit();
  bool quit_requested() const;
  bool in_frame() const;
};

// The same for code that does not hold the Engine.
void request_quit();
bool quit_requested();
void send_application_pause(bool paused);
bool away();

}  // namespace engine
