/*
 * Runs an endless routine from each enable that lights one group per step and leaves the fading to
 * tweens.
 */
#include "src/ui/loading.h"

#include "engine/core/clone_map.h"
#include "engine/tween/tween_manager.h"
#include "engine/ui/fade_group.h"
#include "engine/ui/ui_tweens.h"

namespace bongaro {

void Loading::on_enable() { start_routine(Light()); }

engine::Routine Loading::Light() {
  for (engine::ui::FadeGroup* g : canvasGroups)
    if (g) g->alpha = 0;
  // Without groups the modulo below would divide by zero.
  if (canvasGroups.empty()) co_return;
  for (std::size_t i = 0;; i = (i + 1) % canvasGroups.size()) {
    if (engine::ui::FadeGroup* g = canvasGroups[i]) {
      // A full cycle lasts about 1.1 s, so with few groups an earlier fade may still be running.
      engine::kill_tweens_of(g);
      g->alpha = 0;
      engine::WeakRef<engine::ui::FadeGroup> ref(g);
      engine::ui::tween_fade(g, 1, kStep).on_complete([ref] {
        if (engine::ui::FadeGroup* f = ref.get()) engine::ui::tween_fade(f, 0, 0.9f).set_delay(kStep);
      });
    }
    // Waits for empty slots too, so the loop always yields.
    co_await engine::wait_seconds(kStep);
  }
}

void Loading::remap(const engine::CloneMap& map) {
  for (auto*& g : canvasGroups) g = map.map(g);
}

}  // namespace bongaro
