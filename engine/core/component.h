#pragma once
// Components: behaviour attached to a scene object, called by the engine through the lifecycle hooks.
//
// Order of calls (per component):
//   awake        once, when its object is first active in the hierarchy (also when the component is
//                disabled);
//   on_enable    right after awake when enabled, and on every later activation / enabling;
//   start        once, right before its first fixed_update, update or late_update;
//   fixed_update, update, late_update   every fixed step / frame while active and enabled;
//   on_disable   on deactivation / disabling, and before on_destroy when destroyed while enabled;
//   on_destroy   when destroyed (only if awake was called).
// Hooks of one object run before those of its children. Exceptions thrown by a hook are logged and
// do not stop the frame.
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeinfo>

#include "engine/core/routine.h"
#include "engine/core/weak_ref.h"

namespace engine {

class Object;
class Transform;
class CloneMap;

namespace detail {
struct Lifecycle;
}

class Component {
 public:
  Component();
  // A copy belongs to no object yet and has had no lifecycle calls; only `enabled` is copied.
  Component(const Component& other);
  Component& operator=(const Component&) = delete;
  virtual ~Component();

  // The object this component is attached to (also valid inside the constructor when added with
  // Object::add or cloned by instantiate).
  Object* object() const { return object_; }
  Transform& transform() const;

  bool enabled() const { return enabled_; }
  void set_enabled(bool enabled);
  bool is_active_and_enabled() const;

  virtual void awake() {}
  virtual void on_enable() {}
  virtual void start() {}
  virtual void fixed_update() {}
  virtual void update() {}
  virtual void late_update() {}
  virtual void on_disable() {}
  virtual void on_destroy() {}
  virtual void on_application_pause(bool /*paused*/) {}
  // While the app is away only components answering true get update and late_update (the
  // platform's own sheets drawn by the app, while they are up); nothing gets a fixed step.
  virtual bool runs_while_away() const { return false; }

  // A fresh copy for instantiate; ComponentOf provides it from the copy constructor.
  virtual std::unique_ptr<Component> clone() const = 0;
  // Called on each clone after the whole subtree is copied, before any lifecycle call, to point
  // references at the clone's own objects and components.
  virtual void remap(const CloneMap& /*map*/) {}

  // Routines run on this component's object and also die with this component.
  RoutineHandle start_routine(Routine routine);
  void stop_routine(RoutineHandle handle);
  // Stops the routines this component started.
  void stop_all_routines();

  const std::shared_ptr<detail::Life>& life_token() const { return life_; }

 private:
  friend struct detail::Lifecycle;
  Object* object_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool enable_called_ = false;   // on_enable delivered and not yet matched by on_disable
  bool destroy_called_ = false;
  bool destroy_pending_ = false;
  bool dying_ = false;            // being destroyed: cannot be enabled again
  bool started_routine_ = false;  // its destruction must look for routines it started
  std::shared_ptr<detail::Life> life_;
};

// Components derive from ComponentOf<Self> (or ComponentOf<Self, SomeComponentBase>) to get clone()
// from their copy constructor. A component that cannot be copied overrides clone() itself.
template <class T, class Base = Component>
class ComponentOf : public Base {
 public:
  using Base::Base;
  std::unique_ptr<Component> clone() const override {
    if constexpr (std::is_copy_constructible_v<T>) {
      return std::make_unique<T>(static_cast<const T&>(*this));
    } else {
      throw std::logic_error(std::string("component cannot be cloned (not copyable, no clone()): ") +
                             typeid(T).name());
    }
  }
};

}  // namespace engine
