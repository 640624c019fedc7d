#pragma once
// Scene objects: a tree of named objects with a transform and components.
//
// Top-level objects belong to the current scene (or, after dont_destroy_on_load, to no scene and
// survive loads); children belong to their parent. Objects are created with Object::create or
// instantiate and removed with destroy(), which takes effect at the end of the frame. Pointers to an
// object stay valid until then; hold a WeakRef to notice the removal.
#include <memory>
#include <ranges>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/clone_map.h"
#include "engine/core/component.h"
#include "engine/core/transform.h"
#include "engine/core/weak_ref.h"

namespace engine {

namespace detail {
struct Lifecycle;
class SceneGraph;
// Lets a component's constructor see the object it is being added to.
class ConstructingOwner {
 public:
  explicit ConstructingOwner(Object* owner);
  ~ConstructingOwner();
  ConstructingOwner(const ConstructingOwner&) = delete;
  ConstructingOwner& operator=(const ConstructingOwner&) = delete;

 private:
  Object* previous_;
};
// Objects are deleted only through their owner's list (their destructor is private).
struct ObjectDeleter {
  void operator()(Object* object) const;
};
struct ObjectPointer {
  template <class Owned>
  Object* operator()(const Owned& owned) const {
    return owned.get();
  }
};
}  // namespace detail

// A child (or a top-level object) held by the list it sits in.
using OwnedObject = std::unique_ptr<Object, detail::ObjectDeleter>;
using OwnedObjects = std::vector<OwnedObject>;
// A list of objects seen as plain pointers, in order; valid while the list is unchanged.
using ObjectView = std::ranges::transform_view<std::ranges::ref_view<const OwnedObjects>, detail::ObjectPointer>;

class Object {
 public:
  // Active by default. With no parent, the object is top-level in the current scene.
  static Object* create(std::string name, Object* parent = nullptr);

  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  const std::string& name() const { return name_; }
  void set_name(std::string name) { name_ = std::move(name); }

  // --- Tree ---
  Object* parent() const { return parent_; }
  ObjectView children() const { return ObjectView(children_, {}); }
  std::size_t child_count() const { return children_.size(); }
  Object* child(std::size_t index) const { return index < children_.size() ? children_[index].get() : nullptr; }
  Object* root();
  // Moves this object under `parent` (nullptr: top level of the current scene), as its last child.
  // keep_world keeps the world position, rotation and scale; otherwise the local values are kept.
  // Parenting under itself or a descendant is refused with an error.
  void set_parent(Object* parent, bool keep_world = false);
  // Index among the siblings (top-level objects are siblings of each other).
  int sibling_index() const;
  void set_sibling_index(int index);
  void set_as_first_sibling() { set_sibling_index(0); }
  void set_as_last_sibling();
  // True for this object and its descendants.
  bool is_in_subtree_of(const Object* ancestor) const;

  // --- Activity ---
  void set_active(bool active);
  bool active_self() const { return active_self_; }
  bool active_in_hierarchy() const { return active_in_hierarchy_; }
  // destroy() has been called on this object or an ancestor; it goes at the end of a frame.
  bool destroy_pending() const;
  // Top-level object (or descendant of one) kept across scene loads.
  bool kept_across_loads() const;

  // Descendant by relative path of names separated by "/" ("resultRewardDialog/close"), first match at
  // each level, inactive objects included. Empty segments match nothing.
  Object* find(std::string_view path) const;

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }

  // --- Components ---
  // Constructs T on this object; when the object is active in the hierarchy, awake and on_enable run
  // before this returns.
  template <class T, class... A>
  T& add(A&&... args) {
    static_assert(std::is_base_of_v<Component, T>, "add<T>: T must derive from engine::Component");
    std::unique_ptr<T> component;
    {
      detail::ConstructingOwner owner(this);
      component = std::make_unique<T>(std::forward<A>(args)...);
    }
    T& ref = *component;
    attach(std::move(component));
    return ref;
  }

  template <class T>
  T* get() const {
    for (const auto& c : components_)
      if (auto* typed = dynamic_cast<T*>(c.get())) return typed;
    return nullptr;
  }
  template <class T>
  std::vector<T*> get_all() const {
    std::vector<T*> out;
    for (const auto& c : components_)
      if (auto* typed = dynamic_cast<T*>(c.get())) out.push_back(typed);
    return out;
  }
  // This object first, then descendants depth-first; inactive objects are skipped unless asked for.
  template <class T>
  T* get_in_children(bool include_inactive = false) const {
    if (!include_inactive && !active_in_hierarchy_) return nullptr;
    if (T* found = get<T>()) return found;
    for (const OwnedObject& c : children_)
      if (T* found = c->get_in_children<T>(include_inactive)) return found;
    return nullptr;
  }
  template <class T>
  std::vector<T*> get_all_in_children(bool include_inactive = false) const {
    std::vector<T*> out;
    collect_in_children(out, include_inactive);
    return out;
  }
  // This object first, then its ancestors.
  template <class T>
  T* get_in_parent() const {
    for (const Object* o = this; o; o = o->parent_)
      if (T* found = o->get<T>()) return found;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  const std::shared_ptr<detail::Life>& life_token() const { return life_; }

 private:
  friend struct detail::Lifecycle;
  friend class detail::SceneGraph;
  friend struct detail::ObjectDeleter;
  explicit Object(std::string name);
  ~Object();

  void attach(std::unique_ptr<Component> component);
  OwnedObjects& siblings();
  template <class T>
  void collect_in_children(std::vector<T*>& out, bool include_inactive) const {
    if (!include_inactive && !active_in_hierarchy_) return;
    for (const auto& c : components_)
      if (auto* typed = dynamic_cast<T*>(c.get())) out.push_back(typed);
    for (const OwnedObject& c : children_) c->collect_in_children(out, include_inactive);
  }

  std::string name_;
  Object* parent_ = nullptr;
  OwnedObjects children_;
  std::vector<std::unique_ptr<Component>> components_;
  Transform transform_{this};
  bool active_self_ = true;
  bool active_in_hierarchy_ = false;
  bool kept_ = false;          // top-level object kept across scene loads
  bool destroy_pending_ = false;
  bool dying_ = false;         // being torn down: counts as inactive, refuses new parents
  bool under_construction_ = false;  // an instantiate copy not yet attached: counts as inactive
  std::vector<RoutineHandle> routines_;  // routines running on this object
  std::shared_ptr<detail::Life> life_;
};

// Removes `object` (with its subtree) at the end of the frame in which `delay_seconds` of game time
// have passed. A second call keeps the earlier moment. Null is ignored.
void destroy(Object* object, float delay_seconds = 0);
// Removes one component the same way (on_disable, on_destroy, then deleted).
void destroy(Component* component, float delay_seconds = 0);
// Keeps the top-level object holding `object` across scene loads.
void dont_destroy_on_load(Object* object);
// Active object by name anywhere in the current scene and the kept objects (depth-first, first match),
// or by path of names from a top-level object ("canvas/dialog/close", a leading "/" is allowed).
Object* find(std::string_view path_or_name);
// The top-level objects of the current scene and the kept ones, in sibling order.
ObjectView top_level_objects();
// Deep copy of `original`, its children and components (same names, activity, local transforms), made
// the last child of `parent` (nullptr: top level of the current scene). Every copied component gets
// remap() before the copy's first lifecycle call.
Object* instantiate(const Object& original, Object* parent = nullptr);
// Same, also giving the copy of `map` for callers that look up copies themselves.
Object* instantiate(const Object& original, Object* parent, CloneMap& map);

}  // namespace engine
