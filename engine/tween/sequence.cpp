/*
 * Builds a timeline of tweens and callbacks and plays it by moving each child to its own local
 * time. The Sequence methods find the SequenceCore behind the handle and forward to place,
 * place_callback, shift or lengthen, which also keep the length up to date. Once playing, render
 * turns the playhead's move into goto_time calls on the children, and release kills them along
 * with the sequence. Tweens and callbacks have to be placed before the sequence starts.
 */
#include "engine/tween/sequence.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/tween/sequence_core.h"
#include "engine/tween/tween_manager.h"

namespace engine {
namespace detail {

void SequenceCore::set_length(double length) {
  length_ = length;
  duration = static_cast<float>(length);
}

bool SequenceCore::place(double start, const std::shared_ptr<TweenCore>& tween) {
  if (!tween) {
    log::warn("sequence: an empty tween handle is ignored");
    return false;
  }
  if (tween.get() == this) {
    log::error("sequence: a sequence cannot contain itself");
    return false;
  }
  if (tween->killed || tween->started || tween->nested) {
    log::error("sequence: only a live tween that has not started and is in no other sequence can be added");
    return false;
  }
  if (started) {
    log::error("sequence: tweens cannot be added once the sequence has started");
    return false;
  }
  if (tween->loops < 0) {
    log::warn("sequence: a forever tween inside a sequence plays once");
    tween->loops = 1;
  }
  tween->nested = true;
  // The tween's own delay becomes part of its place on the timeline.
  double at = std::max(0.0, start);
  last_start_ = at;  // join() puts the next tween at the same place
  // Placed at 1.0 with a delay of 0.2, the tween starts at 1.2, while a joined one still goes in
  // at 1.0.
  start = at + tween->delay;
  tween->delay = 0;
  items_.push_back(Item{start, tween, {}});
  set_length(std::max(length_, start + tween->full_duration()));
  return true;
}

void SequenceCore::place_callback(double start, Callback f) {
  if (started) {
    log::error("sequence: callbacks cannot be added once the sequence has started");
    return;
  }
  start = std::max(0.0, start);
  // last_start_ is left alone, so join() after a callback still lines up with the last tween.
  items_.push_back(Item{start, nullptr, std::move(f)});
  set_length(std::max(length_, start));
}

void SequenceCore::shift(double seconds) {
  if (started || seconds <= 0) return;
  for (Item& item : items_) item.start += seconds;
  last_start_ += seconds;
  set_length(length_ + seconds);
}

void SequenceCore::render(int /*loop*/, double from, double to, bool callbacks, bool include_from) {
  if (to >= from) {
    // Forward: in placing order, so a later tween on the same value wins.
    for (std::size_t i = 0; i < items_.size() && !killed; ++i) {
      Item& item = items_[i];
      if (!item.tween) {
        // Takes callbacks after `from` and up to `to`, within kTimeEpsilon, so one on the border
        // of two steps runs once; include_from drops the lower bound.
        if (callbacks && item.callback && item.start <= to + kTimeEpsilon &&
            (include_from || item.start > from + kTimeEpsilon)) {
          // The copy keeps the callable alive if f leads to release(), which empties items_;
          // `item` must not be used after the call.
          Callback f = item.callback;
          try {
            f();
          } catch (const std::exception& e) {
            log::error("sequence callback threw: {}", e.what());
          }
        }
        continue;
      }
      TweenCore& t = *item.tween;
      if (t.killed) continue;
      if (item.start > to + kTimeEpsilon) continue;
      // A tween at 1.5 lasting 0.5 gets 0.25 when the playhead is at 1.75 and stays at 0.5 once it
      // is past 2.
      double local = std::clamp(to - item.start, 0.0, t.full_duration());
      // An unstarted tween is moved even when its time already matches, so a start at local time 0
      // is not skipped.
      if (t.started && t.time() == local) continue;
      t.goto_time(local, callbacks);
    }
  } else {
    // Backward (a rewind or a yoyo's way back): in reverse, so the earliest tween's start wins.
    for (std::size_t i = items_.size(); i-- > 0 && !killed;) {
      Item& item = items_[i];
      if (!item.tween) continue;
      TweenCore& t = *item.tween;
      if (t.killed || !t.started) continue;
      double local = std::clamp(to - item.start, 0.0, t.full_duration());
      if (t.time() == local) continue;
      t.goto_time(local, false);
    }
  }
}

void SequenceCore::release() {
  // Moved out first so that code run by a child's kill finds items_ already empty instead of
  // changing the list being walked.
  std::vector<Item> items = std::move(items_);
  items_.clear();
  for (Item& item : items)
    if (item.tween) item.tween->kill(false);
}

}  // namespace detail

namespace {
// Null for an empty handle or a core of another type, which turns the calls below into no-ops.
detail::SequenceCore* seq(const std::shared_ptr<detail::TweenCore>& core) {
  return dynamic_cast<detail::SequenceCore*>(core.get());
}
}  // namespace

Sequence& Sequence::append(Tween tween) {
  if (auto* s = seq(core_)) s->place(s->length(), tween.core());
  return *this;
}

Sequence& Sequence::join(Tween tween) {
  if (auto* s = seq(core_)) s->place(s->last_start(), tween.core());
  return *this;
}

Sequence& Sequence::insert(float seconds, Tween tween) {
  if (auto* s = seq(core_)) s->place(seconds, tween.core());
  return *this;
}

Sequence& Sequence::append_interval(float seconds) {
  if (auto* s = seq(core_)) s->lengthen(seconds);
  return *this;
}

Sequence& Sequence::prepend_interval(float seconds) {
  if (auto* s = seq(core_)) s->shift(seconds);
  return *this;
}

Sequence& Sequence::append_callback(std::function<void()> f) {
  if (auto* s = seq(core_)) s->place_callback(s->length(), std::move(f));
  return *this;
}

Sequence& Sequence::insert_callback(float seconds, std::function<void()> f) {
  if (auto* s = seq(core_)) s->place_callback(seconds, std::move(f));
  return *this;
}

Sequence make_sequence(Object* target) {
  auto core = std::make_shared<detail::SequenceCore>();
  core->bind(target, nullptr);
  // add() hands back a plain Tween, so its core is wrapped again to give the caller the Sequence
  // methods.
  return Sequence(tween_manager().add(core).core());
}

}  // namespace engine
