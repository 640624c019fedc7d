/*
 * Builds one endless sequence at start from a shrink and a regrow per dot.
 */
#include "src/ui/load_point3.h"

#include "engine/core/clone_map.h"
#include "engine/core/object.h"
#include "engine/tween/transform_tweens.h"
#include "engine/ui/graphic.h"

namespace bongaro {

void LoadPoint3::start() {
  sequence_ = engine::make_sequence(object());
  for (std::size_t k = 0; k < images.size(); ++k) {
    if (!images[k]) continue;
    engine::Object* dot = images[k]->object();
    // Each dot starts 0.3 s after the one before: the third shrinks from 0.6 to 0.9 s and regrows
    // from 1.1 to 1.4 s. An empty slot keeps its time.
    const float at = 0.3f * static_cast<float>(k);
    sequence_.insert(at, engine::tween_scale(dot, 0.5f, 0.3f).set_ease(engine::Ease::out_sine));
    sequence_.insert(at + 0.5f, engine::tween_scale(dot, 1.0f, 0.3f).set_ease(engine::Ease::out_sine));
  }
  sequence_.append_interval(0.5f);
  sequence_.set_loops(-1);
}

void LoadPoint3::remap(const engine::CloneMap& map) {
  for (auto*& image : images) image = map.map(image);
}

}  // namespace bongaro
