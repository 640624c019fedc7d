#pragma once
// Sequences: tweens, pauses and callbacks placed on one timeline that plays, loops and dies as one.
//
//   engine::Sequence s = engine::make_sequence(icon);
//   s.append_interval(0.5f)
//    .append(engine::tween_scale_y(icon, 1.2f, 0.1f).set_ease(engine::Ease::out_cubic))
//    .append(engine::tween_scale_y(icon, 1.0f, 0.1f).set_ease(engine::Ease::in_cubic));
//   s.set_loops(-1);
//
// A tween put into a sequence leaves the manager's control (its own handle still answers queries);
// it must not have started yet. Its delay moves its place on the timeline. The sequence's timeline
// is linear (set_ease on a sequence does nothing). Restart loops rewind every tween to its start
// value; callbacks run whenever the playhead passes them going forward (on a yoyo loop's way back
// they do not run).
#include <functional>

#include "engine/tween/tween.h"

namespace engine {

class Object;

class Sequence : public Tween {
 public:
  Sequence() = default;
  explicit Sequence(std::shared_ptr<detail::TweenCore> core) : Tween(std::move(core)) {}

  // At the current end of the timeline.
  Sequence& append(Tween tween);
  // At the same place as the tween last appended, inserted or joined.
  Sequence& join(Tween tween);
  // At `seconds` from the start of the timeline (may lengthen it).
  Sequence& insert(float seconds, Tween tween);
  // Lengthens the timeline by a pause.
  Sequence& append_interval(float seconds);
  // Shifts everything placed so far `seconds` later.
  Sequence& prepend_interval(float seconds);
  Sequence& append_callback(std::function<void()> f);
  Sequence& insert_callback(float seconds, std::function<void()> f);
};

// A new empty sequence, bound to `target` when given (it then dies with that object). Tweens inside
// die with their own targets without stopping the rest of the sequence.
Sequence make_sequence(Object* target = nullptr);

}  // namespace engine
