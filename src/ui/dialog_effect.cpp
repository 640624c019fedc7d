#include "src/ui/dialog_effect.h"

#include "engine/core/object.h"
#include "engine/tween/transform_tweens.h"
#include "engine/tween/tween_manager.h"

namespace bongaro {

void DialogEffect::on_enable() {
  // A dialog closed and opened again mid-pop starts over rather than running two scale tweens.
  engine::kill_tweens_of(&transform());
  transform().local_scale = {kStartScale, kStartScale, kStartScale};
  engine::tween_scale(object(), 1.0f, kSeconds).set_ease(engine::Ease::out_bounce);
}

}  // namespace bongaro
