/*
 * Ties a component to its owner, enabled state and routines. The constructors fetch the owner from
 * take_constructing_owner(), so object_ is set before a derived constructor runs. Routines go to
 * the shared scheduler with this component as their starter, which is how stop_all_routines()
 * finds them.
 */
#include "engine/core/component.h"

#include "engine/core/lifecycle.h"
#include "engine/core/object.h"
#include "engine/core/routine_scheduler.h"

namespace engine {

namespace detail {
Object* take_constructing_owner();
}

Component::Component() : object_(detail::take_constructing_owner()), life_(std::make_shared<detail::Life>()) {}

// The copy gets its own life token; sharing one would tie the two lifetimes together.
Component::Component(const Component& other)
    : object_(detail::take_constructing_owner()), enabled_(other.enabled_), life_(std::make_shared<detail::Life>()) {}

Component::~Component() = default;

Transform& Component::transform() const { return object_->transform(); }

void Component::set_enabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  // Without an owner, before awake or while dying, only the flag changes.
  if (!object_ || !awoken_ || dying_) return;
  if (enabled) {
    if (object_->active_in_hierarchy()) detail::Lifecycle::activate(this);
  } else {
    detail::Lifecycle::deactivate(this);
  }
}

bool Component::is_active_and_enabled() const { return enabled_ && object_ && object_->active_in_hierarchy(); }

RoutineHandle Component::start_routine(Routine routine) {
  return detail::scheduler().start(object_, std::move(routine), this);
}

void Component::stop_routine(RoutineHandle handle) { detail::scheduler().stop(handle); }

void Component::stop_all_routines() { detail::scheduler().stop_started_by(this); }

}  // namespace engine
