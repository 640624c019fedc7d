#pragma once
// Internal: lifecycle calls and tree surgery shared by objects, components, the frame loop and scenes.
#include <memory>
#include <vector>

#include "engine/core/object.h"

namespace engine::detail {

struct Lifecycle {
  // Recomputes active-in-hierarchy for `object` and its subtree from the current tree, calling awake /
  // on_enable / on_disable and stopping routines as objects change state. Safe against hooks that
  // change the tree while it runs.
  static void refresh_active(Object* object);
  static void activate(Component* component);
  static void deactivate(Component* component);
  // Calls start once; true while the component is still enabled afterwards.
  static bool ensure_started(Component* component);
  static bool delivering(const Component* component) { return component->enable_called_; }
  static bool dying(const Component* component) { return component->dying_; }
  static bool destroy_pending(const Component* component) { return component->destroy_pending_; }
  static void set_destroy_pending(Component* component) { component->destroy_pending_ = true; }

  // on_disable, routine stop, on_destroy for the whole subtree, then deletes it.
  static void destroy_now(Object* object);
  static void destroy_now(Component* component);
  // Marks a component as having started a routine (so its destruction looks for them).
  static void note_routine_started(Component* component) { component->started_routine_ = true; }

  static void bind(Component* component, Object* object) { component->object_ = object; }
  static void keep(Object* root) {
    if (!root->dying_) root->kept_ = true;
  }
  static Object* instantiate(const Object& original, Object* parent, CloneMap& map);
  // A bare copy of `source` (name, activity, local transform), in no list yet, no hooks.
  static OwnedObject new_object(const Object& source);
  // Links `child` as the last child of `parent`, no hooks.
  static Object* add_child(Object* parent, OwnedObject child);
  static void adopt(Object* object, std::unique_ptr<Component> component);

  static std::vector<RoutineHandle>& routines(Object* object) { return object->routines_; }
  // Takes the object out of its list; the caller holds it (empty if it was in none).
  static OwnedObject detach(Object* object);
  // Ends the object's subtree (children deleted, components gone); its owner deletes it after.
  static void delete_tree(Object* object);

  // Runs a hook, logging what it throws. `what` names the hook in the log line.
  template <class F>
  static void call(Component* component, const char* what, F&& hook);
  static void log_failure(Component* component, const char* what, const char* message);

  // Hooks being run right now (scene loads wait for the outermost to return).
  static inline int depth = 0;
};

template <class F>
void Lifecycle::call(Component* component, const char* what, F&& hook) {
  ++depth;
  try {
    hook();
  } catch (const std::exception& e) {
    log_failure(component, what, e.what());
  } catch (...) {
    log_failure(component, what, "unknown exception");
  }
  --depth;
}

}  // namespace engine::detail
