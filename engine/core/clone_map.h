#pragma once
// What instantiate copied: each original object and component of the cloned subtree to its copy.
#include <type_traits>
#include <unordered_map>

#include "engine/core/weak_ref.h"

namespace engine {

class Object;
class Component;

class CloneMap {
 public:
  // The copy of `original` when it lies in the cloned subtree; otherwise `original` itself, so
  // references to things outside the subtree stay as they are.
  Object* map(Object* original) const;
  Component* map_component(Component* original) const;

  template <class T>
    requires(!std::is_same_v<T, Object> && !std::is_same_v<T, Component>)
  T* map(T* original) const {
    Component* mapped = map_component(original);
    T* typed = dynamic_cast<T*>(mapped);
    return typed ? typed : original;
  }
  Component* map(Component* original) const { return map_component(original); }

  template <class T>
  WeakRef<T> map(const WeakRef<T>& original) const {
    return WeakRef<T>(map(original.get()));
  }

  bool contains(const Object* original) const { return objects_.count(original) != 0; }

  void add(const Object* original, Object* copy) { objects_[original] = copy; }
  void add(const Component* original, Component* copy) { components_[original] = copy; }

 private:
  std::unordered_map<const Object*, Object*> objects_;
  std::unordered_map<const Component*, Component*> components_;
};

}  // namespace engine
