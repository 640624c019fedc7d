/*
 * Makes tab markers spring open on each enable and then pulse without end, as two chained tweens
 * per marker.
 */
#include "src/ui/tab_effect.h"

#include "engine/core/clone_map.h"
#include "engine/core/object.h"
#include "engine/tween/transform_tweens.h"
#include "engine/tween/tween_manager.h"
#include "engine/ui/rect_transform.h"

namespace bongaro {

void TabEffect::on_enable() {
  for (engine::ui::RectTransform* rect : rects) {
    if (!rect) continue;
    engine::Object* marker = rect->object();
    // Ends the endless pulse left from an earlier enable, which would fight the new opening.
    engine::kill_tweens_of(&marker->transform());
    marker->transform().local_scale = {1, 0, 1};
    engine::WeakRef<engine::Object> ref(marker);
    // The pulse between 1 and 0.6 starts only once the opening is complete, if the marker still
    // exists.
    engine::tween_scale_y(marker, 1, 0.15f).set_ease(engine::Ease::out_bounce).on_complete([ref] {
      if (engine::Object* m = ref.get())
        engine::tween_scale_y(m, 0.6f, 0.4f)
            .set_ease(engine::Ease::in_out_circ)
            .set_loops(-1, engine::LoopType::yoyo);
    });
  }
}

void TabEffect::remap(const engine::CloneMap& map) {
  for (auto*& r : rects) r = map.map(r);
}

}  // namespace bongaro
