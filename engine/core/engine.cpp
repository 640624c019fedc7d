/*
 * Runs the game loop: step() advances the clocks, then takes hooks, component walks, routines and
 * deferred destruction through a fixed order. The state is process-wide, in loop(), the scene
 * graph, the scheduler and the clock, so constructing or destroying an Engine resets it for
 * everyone. The away flag, set by send_application_pause(), picks between the full frame and a
 * reduced one without fixed steps, routines or tweens.
 */
#include "engine/core/engine.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/lifecycle.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/routine_scheduler.h"
#include "engine/core/scene.h"
#include "engine/core/scene_graph.h"
#include "engine/core/time.h"

namespace engine {

namespace {

struct Hook {
  HookId id;
  Phase phase;
  std::function<void()> run;
  bool removed = false;
};

struct LoopState {
  std::vector<std::unique_ptr<Hook>> hooks;
  HookId next_hook = 1;
  // Nesting depth of run_hooks(); hooks are erased only at depth 0.
  int running_hooks = 0;
  bool hooks_removed = false;
  bool quit = false;
  bool away = false;
};

LoopState& loop() {
  // Never deleted, so calls made during program exit still find it.
  static LoopState* instance = new LoopState();
  return *instance;
}

void run_hooks(Phase phase) {
  LoopState& l = loop();
  ++l.running_hooks;
  // Hooks added now land past `n` and first run next frame; Hook objects stay put if the vector grows.
  const std::size_t n = l.hooks.size();
  for (std::size_t i = 0; i < n; ++i) {
    Hook* h = l.hooks[i].get();
    // Checked at each hook's turn, so one removed by an earlier hook in the same pass no longer
    // runs.
    if (h->removed || h->phase != phase) continue;
    try {
      h->run();
    } catch (const std::exception& e) {
      log::error("frame hook threw: {}", e.what());
    } catch (...) {
      log::error("frame hook threw");
    }
  }
  // Only the outermost pass erases; sooner would shift the indices of a pass still running and
  // destroy a hook inside its own call.
  if (--l.running_hooks == 0 && l.hooks_removed) {
    std::erase_if(l.hooks, [](const std::unique_ptr<Hook>& h) { return h->removed; });
    l.hooks_removed = false;
  }
}

enum class Walk { fixed_update, update, late_update };

void walk(Walk which, bool away) {
  detail::SceneGraph& graph = detail::scene_graph();
  const std::vector<Component*>& list = graph.begin_walk();
  for (std::size_t i = 0, n = list.size(); i < n; ++i) {
    Component* c = list[i];
    // Anything earlier in this walk may have switched it off (it is never deleted mid-frame).
    if (!detail::Lifecycle::delivering(c)) continue;
    // Comes before ensure_started(), so a component skipped while away does not get its start()
    // until a walk reaches it.
    if (away && !c->runs_while_away()) continue;
    if (!detail::Lifecycle::ensure_started(c)) continue;
    switch (which) {
      case Walk::fixed_update:
        detail::Lifecycle::call(c, "fixed_update", [c] { c->fixed_update(); });
        break;
      case Walk::update:
        detail::Lifecycle::call(c, "update", [c] { c->update(); });
        break;
      case Walk::late_update:
        detail::Lifecycle::call(c, "late_update", [c] { c->late_update(); });
        break;
    }
  }
  graph.end_walk();
}

void reset_everything() {
  detail::SceneGraph& graph = detail::scene_graph();
  graph.in_frame = false;
  // Objects go first, so hooks they add or a quit they request while being destroyed are cleared
  // below. next_hook is not reset, so an old id cannot match a new hook.
  graph.destroy_all();
  detail::scheduler().stop_all();
  LoopState& l = loop();
  l.hooks.clear();
  l.hooks_removed = false;
  l.running_hooks = 0;
  l.quit = false;
  l.away = false;
  scenes().reset();
  reset_time();
  random().seed(Random::kDefaultSeed);
}

}  // namespace

Engine::Engine() { reset_everything(); }
Engine::~Engine() { reset_everything(); }

void Engine::step(float dt) {
  detail::SceneGraph& graph = detail::scene_graph();
  if (graph.in_frame) {
    log::error("Engine::step called inside a frame; ignored");
    return;
  }
  if (!std::isfinite(dt) || dt < 0) dt = 0;
  Time& t = time();
  // Only the scene's time is capped; away time counts the uncapped dt.
  const float d = std::min(dt, t.maximum_delta_);
  graph.in_frame = true;
  ++t.frame_count_;
  t.delta_ = d;
  // The scene's clock stands still while away; the world's goes on by the whole frame.
  const bool was_away = loop().away;
  if (was_away) {
    t.away_time_ += dt;
  } else {
    t.frame_time_ += d;
  }

  run_hooks(Phase::input);

  // A notice in this frame's input decides what the rest of the frame is.
  const bool away = loop().away;
  // The frame was booked under the old state before input ran, so it moves to the other clock.
  // With dt 0.5 and a maximum of 0.1, going away takes 0.1 off frame_time_ and adds 0.5 to
  // away_time_.
  if (away != was_away) {
    if (away) {
      t.frame_time_ -= d;
      t.away_time_ += dt;
    } else {
      t.away_time_ -= dt;
      t.frame_time_ += d;
    }
  }
  if (away) {
    walk(Walk::update, true);
    walk(Walk::late_update, true);
    run_hooks(Phase::network);
    run_hooks(Phase::draw);
  } else {
    t.accumulator_ += d;
    // A hair of slack so 0.06 s holds three 0.02 s steps despite rounding.
    while (t.accumulator_ + 1e-7 >= t.fixed_delta_) {
      // With fixed steps of 0.02, a 0.05 frame runs two and carries 0.01 over. The clock moves
      // before the walk, so fixed_update sees its own step's time.
      const double step = t.fixed_delta_;
      t.accumulator_ -= step;
      ++t.fixed_step_count_;
      t.fixed_time_ += step;
      t.in_fixed_step_ = true;
      walk(Walk::fixed_update, false);
      detail::scheduler().resume_fixed_step_waits();
      t.in_fixed_step_ = false;
    }
    // The slack can leave the accumulator just below zero.
    if (t.accumulator_ < 0) t.accumulator_ = 0;

    walk(Walk::update, false);
    detail::scheduler().resume_frame_waits();
    run_hooks(Phase::tween);
    walk(Walk::late_update, false);

    run_hooks(Phase::network);

    run_hooks(Phase::draw);
    detail::scheduler().resume_end_of_frame_waits();
  }
  // Deletion waits until the walks are over, as they hold raw component pointers. in_frame stays
  // set through the scene switch, so a step() called from there is refused.
  graph.process_destroys(t.frame_time_);
  scenes().switch_if_pending();
  graph.in_frame = false;
}

void Engine::run_for(float seconds, float frame_dt) {
  // Written so that NaN fails too.
  if (!(frame_dt > 0)) {
    log::error("run_for needs a positive frame length");
    return;
  }
  double left = seconds;
  // Running 0.05 s at 0.02 gives frames of 0.02, 0.02 and 0.01; the threshold keeps rounding
  // residue from adding another.
  while (left > 1e-9) {
    const float d = static_cast<float>(std::min<double>(frame_dt, left));
    step(d);
    left -= d;
  }
}

HookId Engine::add_hook(Phase phase, std::function<void()> hook) {
  LoopState& l = loop();
  const HookId id = l.next_hook++;
  l.hooks.push_back(std::make_unique<Hook>(Hook{id, phase, std::move(hook)}));
  return id;
}

void Engine::remove_hook(HookId id) {
  LoopState& l = loop();
  for (auto& h : l.hooks)
    if (h->id == id) h->removed = true;
  // During a pass the hook is only marked, since it may be the one running.
  if (l.running_hooks == 0) {
    std::erase_if(l.hooks, [](const std::unique_ptr<Hook>& h) { return h->removed; });
  } else {
    l.hooks_removed = true;
  }
}

void Engine::send_application_pause(bool paused) { engine::send_application_pause(paused); }
bool Engine::away() const { return loop().away; }
bool away() { return loop().away; }

void send_application_pause(bool paused) {
  // Set before the components are told, so away() already gives the new answer inside their
  // callbacks.
  loop().away = paused;
  std::vector<Component*> list;
  detail::scene_graph().collect(list);
  for (Component* c : list)
    if (detail::Lifecycle::delivering(c))
      detail::Lifecycle::call(c, "on_application_pause", [c, paused] { c->on_application_pause(paused); });
}

// Only raises a flag; step() does not read it, so the current frame runs to its end.
void Engine::request_quit() { loop().quit = true; }
bool Engine::quit_requested() const { return loop().quit; }
bool Engine::in_frame() const { return detail::scene_graph().in_frame; }

void request_quit() { loop().quit = true; }
bool quit_requested() { return loop().quit; }

}  // namespace engine
