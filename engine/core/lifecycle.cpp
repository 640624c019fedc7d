#include "engine/core/lifecycle.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/routine_scheduler.h"
#include "engine/core/scene_graph.h"

namespace engine::detail {

void Lifecycle::log_failure(Component* component, const char* what, const char* message) {
  const Object* o = component ? component->object_ : nullptr;
  log::error("{} of a component on \"{}\" threw: {}", what, o ? o->name() : std::string(), message);
}

void Lifecycle::activate(Component* c) {
  if (!c->awoken_) {
    c->awoken_ = true;
    call(c, "awake", [c] { c->awake(); });
  }
  if (c->enabled_ && !c->enable_called_ && !c->dying_ && c->object_->active_in_hierarchy_) {
    c->enable_called_ = true;
    scene_graph().changed();
    call(c, "on_enable", [c] { c->on_enable(); });
  }
}

void Lifecycle::deactivate(Component* c) {
  if (!c->enable_called_) return;
  c->enable_called_ = false;
  scene_graph().changed();
  call(c, "on_disable", [c] { c->on_disable(); });
}

bool Lifecycle::ensure_started(Component* c) {
  if (!c->started_) {
    c->started_ = true;
    call(c, "start", [c] { c->start(); });
  }
  return c->enable_called_;
}

void Lifecycle::refresh_active(Object* o) {
  const bool parent_active = o->parent_ ? o->parent_->active_in_hierarchy_ : true;
  const bool now = o->active_self_ && parent_active && !o->dying_ && !o->under_construction_;
  if (now == o->active_in_hierarchy_) return;
  o->active_in_hierarchy_ = now;
  if (now) {
    // Indexing, not iterators: awake may add components (they are activated by add itself).
    for (std::size_t i = 0; i < o->components_.size() && o->active_in_hierarchy_; ++i)
      activate(o->components_[i].get());
  } else {
    scheduler().stop_owned_by(o);
    for (std::size_t i = 0; i < o->components_.size() && !o->active_in_hierarchy_; ++i)
      deactivate(o->components_[i].get());
  }
  if (o->children_.empty()) return;
  // Hooks may reparent or reorder children; each child recomputes from the tree as it is then.
  std::vector<Object*> kids;
  kids.reserve(o->children_.size());
  for (const OwnedObject& k : o->children_) kids.push_back(k.get());
  for (Object* k : kids)
    if (k->parent_ == o) refresh_active(k);
}

OwnedObject Lifecycle::detach(Object* o) {
  OwnedObjects& list = o->siblings();
  OwnedObject taken;
  auto it = std::find_if(list.begin(), list.end(), [o](const OwnedObject& k) { return k.get() == o; });
  if (it != list.end()) {
    taken = std::move(*it);
    list.erase(it);
  }
  o->parent_ = nullptr;
  scene_graph().changed();
  return taken;
}

void Lifecycle::delete_tree(Object* o) {
  // Hooks below may still add children or components to this dying tree; loops re-read the lists.
  while (!o->children_.empty()) {
    OwnedObject k = std::move(o->children_.back());
    o->children_.pop_back();
    k->parent_ = nullptr;
    k->dying_ = true;
    delete_tree(k.get());
  }
  scheduler().stop_owned_by(o);
  for (std::size_t i = 0; i < o->components_.size(); ++i) {
    Component* c = o->components_[i].get();
    c->dying_ = true;
    // Components that arrived after on_destroy went round (added to or moved into the dying tree).
    if (c->awoken_ && !c->destroy_called_) {
      c->destroy_called_ = true;
      call(c, "on_destroy", [c] { c->on_destroy(); });
    }
    if (c->started_routine_) scheduler().stop_started_by(c);
  }
  while (!o->components_.empty()) {
    o->components_.back()->life_->alive = false;
    o->components_.pop_back();
  }
  o->life_->alive = false;
}

void Lifecycle::destroy_now(Object* o) {
  // Mark first: hooks below must not revive, reparent or re-destroy any of it.
  std::vector<Object*> stack{o};
  while (!stack.empty()) {
    Object* x = stack.back();
    stack.pop_back();
    x->dying_ = true;
    for (const OwnedObject& k : x->children_) stack.push_back(k.get());
  }
  refresh_active(o);  // on_disable down the tree, routines stopped
  // on_destroy, each object before its children.
  std::vector<Object*> order{o};
  for (std::size_t i = 0; i < order.size(); ++i) {
    Object* x = order[i];
    for (std::size_t j = 0; j < x->components_.size(); ++j) {
      Component* c = x->components_[j].get();
      c->dying_ = true;
      if (c->awoken_ && !c->destroy_called_) {
        c->destroy_called_ = true;
        call(c, "on_destroy", [c] { c->on_destroy(); });
      }
    }
    for (const OwnedObject& k : x->children_) order.push_back(k.get());
  }
  OwnedObject owned = detach(o);
  delete_tree(o);
  if (!owned) owned.reset(o);  // in no list: deleted all the same, as before
}

void Lifecycle::destroy_now(Component* c) {
  Object* o = c->object_;
  c->dying_ = true;
  deactivate(c);
  if (c->started_routine_) scheduler().stop_started_by(c);
  if (c->awoken_ && !c->destroy_called_) {
    c->destroy_called_ = true;
    call(c, "on_destroy", [c] { c->on_destroy(); });
  }
  auto& list = o->components_;
  auto it = std::find_if(list.begin(), list.end(), [c](const auto& p) { return p.get() == c; });
  if (it == list.end()) return;
  c->life_->alive = false;
  std::unique_ptr<Component> doomed = std::move(*it);
  list.erase(it);
}

}  // namespace engine::detail

namespace engine::detail {

namespace {

// Copies `source`'s components and children into `copy`, depth-first. Each new child is linked into the
// copy before it is filled so a throwing clone() leaves one tree to delete.
void clone_into(const Object& source, Object* copy, CloneMap& map, std::vector<Component*>& made) {
  for (const auto& c : source.components()) {
    std::unique_ptr<Component> dup;
    {
      ConstructingOwner owner(copy);
      dup = c->clone();
    }
    if (!dup) throw std::logic_error("clone() gave no component");
    Lifecycle::bind(dup.get(), copy);
    map.add(c.get(), dup.get());
    made.push_back(dup.get());
    Lifecycle::adopt(copy, std::move(dup));
  }
  for (Object* child : source.children()) {
    Object* dup = Lifecycle::add_child(copy, Lifecycle::new_object(*child));
    map.add(child, dup);
    clone_into(*child, dup, map, made);
  }
}

}  // namespace

OwnedObject Lifecycle::new_object(const Object& source) {
  OwnedObject o(new Object(source.name_));
  o->active_self_ = source.active_self_;
  o->transform_.local_position = source.transform_.local_position;
  o->transform_.local_rotation = source.transform_.local_rotation;
  o->transform_.local_scale = source.transform_.local_scale;
  return o;
}

Object* Lifecycle::add_child(Object* parent, OwnedObject child) {
  Object* o = child.get();
  o->parent_ = parent;
  parent->children_.push_back(std::move(child));
  return o;
}

void Lifecycle::adopt(Object* object, std::unique_ptr<Component> component) {
  object->components_.push_back(std::move(component));
}

Object* Lifecycle::instantiate(const Object& original, Object* parent, CloneMap& map) {
  if (parent && parent->dying_) {
    log::warn("instantiate of \"{}\" under \"{}\", which is being destroyed", original.name_, parent->name_);
  }
  OwnedObject owned = new_object(original);
  Object* copy = owned.get();
  copy->under_construction_ = true;  // no lifecycle calls until the whole copy exists
  map.add(&original, copy);
  std::vector<Component*> made;
  try {
    clone_into(original, copy, map, made);
  } catch (...) {
    delete_tree(copy);  // nothing in it was awoken: no hooks run
    throw;
  }
  for (Component* c : made) call(c, "remap", [c, &map] { c->remap(map); });
  copy->parent_ = parent;
  copy->siblings().push_back(std::move(owned));
  copy->under_construction_ = false;
  refresh_active(copy);
  return copy;
}

}  // namespace engine::detail
