/*
 * Builds and edits the tree of owned objects, looks objects up by name or path, and passes destroy
 * and instantiate requests on. An object sits in exactly the list that siblings() picks from
 * parent_, so the link and the list have to change together. Creating, moving or switching an
 * object first brings the tree or flag up to date and then calls Lifecycle::refresh_active, so the
 * hooks it runs see the finished state. Destroying only schedules a due time with the scene graph.
 */
#include "engine/core/object.h"

#include <algorithm>

#include "engine/core/lifecycle.h"
#include "engine/core/log.h"
#include "engine/core/scene_graph.h"
#include "engine/core/time.h"

namespace engine {

namespace detail {

namespace {
// One slot per thread, so components constructed on different threads do not see each other's
// owner.
thread_local Object* constructing_owner = nullptr;
}

// Keeps the outer owner, so a component constructor that adds a component to another object gets
// its own slot value back afterwards.
ConstructingOwner::ConstructingOwner(Object* owner) : previous_(constructing_owner) { constructing_owner = owner; }
ConstructingOwner::~ConstructingOwner() { constructing_owner = previous_; }

// Empties the slot while reading it, so a second take within the same scope gets null.
Object* take_constructing_owner() { return std::exchange(constructing_owner, nullptr); }

void ObjectDeleter::operator()(Object* object) const { delete object; }

}  // namespace detail

Object::Object(std::string name) : name_(std::move(name)), life_(std::make_shared<detail::Life>()) {}

Object::~Object() = default;

Object* Object::create(std::string name, Object* parent) {
  OwnedObject owned(new Object(std::move(name)));
  Object* o = owned.get();
  // Must come before siblings(), which chooses between the parent's children and the top-level
  // roots by parent_.
  o->parent_ = parent;
  o->siblings().push_back(std::move(owned));
  // A new object starts inactive in the hierarchy; this turns it active if its parent is.
  detail::Lifecycle::refresh_active(o);
  return o;
}

Object* Object::root() {
  Object* o = this;
  while (o->parent_) o = o->parent_;
  return o;
}

OwnedObjects& Object::siblings() { return parent_ ? parent_->children_ : detail::scene_graph().roots; }

bool Object::is_in_subtree_of(const Object* ancestor) const {
  for (const Object* o = this; o; o = o->parent_)
    if (o == ancestor) return true;
  return false;
}

void Object::set_parent(Object* parent, bool keep_world) {
  // Returns before any relinking, so naming the current parent does not move the object to the end
  // of its siblings.
  if (parent == parent_) return;
  if (dying_) {
    log::warn("set_parent ignored: \"{}\" is being destroyed", name_);
    return;
  }
  // A cycle would cut the subtree off from the roots and make every walk up parent_ endless.
  if (parent && parent->is_in_subtree_of(this)) {
    log::error("set_parent refused: \"{}\" cannot be put under itself or its descendant \"{}\"", name_,
               parent->name_);
    return;
  }
  // The world values have to be read before detach, which clears parent_ and with it the chain
  // they are computed from.
  Vec3 world_position, world_scale;
  Quat world_rotation;
  if (keep_world) {
    world_position = transform_.position();
    world_rotation = transform_.rotation();
    world_scale = transform_.lossy_scale();
  }
  OwnedObject self = detail::Lifecycle::detach(this);
  if (!self) self.reset(this);  // not in its list: the new one takes it, as before
  parent_ = parent;
  kept_ = false;  // a top-level object moved elsewhere leaves the kept set; back at top it is a scene object
  siblings().push_back(std::move(self));
  if (keep_world) {
    if (parent) {
      transform_.local_position = parent->transform_.inverse_transform_point(world_position);
      transform_.local_rotation = parent->transform_.rotation().conjugate() * world_rotation;
      Vec3 ps = parent->transform_.lossy_scale();
      // World scale 6 under a parent scale of 2 gives local 3. On an axis where the parent's scale
      // is 0 no local value can restore the world scale, so the world number is kept rather than
      // dividing by zero.
      auto div = [](float a, float b) { return b != 0 ? a / b : a; };
      transform_.local_scale = {div(world_scale.x, ps.x), div(world_scale.y, ps.y), div(world_scale.z, ps.z)};
    } else {
      transform_.local_position = world_position;
      transform_.local_rotation = world_rotation;
      transform_.local_scale = world_scale;
    }
  }
  // The new parent may differ in activity from the old one, so enable and disable hooks run here,
  // after the local transform is set.
  detail::Lifecycle::refresh_active(this);
}

int Object::sibling_index() const {
  auto& list = const_cast<Object*>(this)->siblings();
  auto it = std::find_if(list.begin(), list.end(), [this](const OwnedObject& o) { return o.get() == this; });
  // -1 means the object is in no list.
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void Object::set_sibling_index(int index) {
  auto& list = siblings();
  auto it = std::find_if(list.begin(), list.end(), [this](const OwnedObject& o) { return o.get() == this; });
  if (it == list.end()) return;
  OwnedObject self = std::move(*it);
  list.erase(it);
  // The index counts positions after removal, so it is the final place: moving A to 1 in [A, B, C]
  // leaves [B, C] and gives [B, A, C]. Out-of-range values go to the nearest end.
  const int clamped = std::clamp(index, 0, static_cast<int>(list.size()));
  list.insert(list.begin() + clamped, std::move(self));
  detail::scene_graph().changed();
}

// size() is one past the last index; the clamp in set_sibling_index brings it back to the end.
void Object::set_as_last_sibling() { set_sibling_index(static_cast<int>(siblings().size())); }

void Object::set_active(bool active) {
  if (active_self_ == active) return;
  active_self_ = active;
  // Under an inactive parent only active_self_ changes; refresh_active finds the same result and
  // calls no hooks.
  detail::Lifecycle::refresh_active(this);
}

bool Object::destroy_pending() const {
  for (const Object* o = this; o; o = o->parent_)
    if (o->destroy_pending_ || o->dying_) return true;
  return false;
}

// The flag counts only on the root, so a descendant follows whatever tree it is in now.
bool Object::kept_across_loads() const { return const_cast<Object*>(this)->root()->kept_; }

namespace {

// Splits off the first "/"-separated segment of `path`.
std::string_view next_segment(std::string_view& path) {
  // "a/b" returns "a" and leaves "b"; without a slash the whole text is returned and nothing is
  // left.
  const auto slash = path.find('/');
  std::string_view head = path.substr(0, slash);
  path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  return head;
}

Object* find_below(const Object* from, std::string_view path) {
  if (path.empty()) return nullptr;
  const Object* at = from;
  while (true) {
    // Read before next_segment shortens the path, because "a" and "a/" both leave an empty rest.
    // For "a/" last is false, so the next round meets an empty segment and returns null.
    const bool last = path.find('/') == std::string_view::npos;
    std::string_view segment = next_segment(path);
    if (segment.empty()) return nullptr;
    const Object* next = nullptr;
    // Takes the first child of that name and never backtracks: if two children are called "a" and
    // only the second holds "b", "a/b" finds nothing.
    for (Object* c : at->children())
      if (c->name() == segment) {
        next = c;
        break;
      }
    if (!next) return nullptr;
    at = next;
    if (last) return const_cast<Object*>(at);
  }
}

Object* find_active_by_name(Object* o, std::string_view name) {
  // Nothing below an inactive object is active in the hierarchy, so the whole branch can be
  // skipped.
  if (!o->active_in_hierarchy()) return nullptr;
  if (o->name() == name) return o;
  for (Object* c : o->children())
    if (Object* found = find_active_by_name(c, name)) return found;
  return nullptr;
}

}  // namespace

Object* Object::find(std::string_view path) const { return find_below(this, path); }

void Object::attach(std::unique_ptr<Component> component) {
  Component* raw = component.get();
  detail::Lifecycle::bind(raw, this);
  components_.push_back(std::move(component));
  // On an inactive object awake waits until refresh_active first turns the object active.
  if (active_in_hierarchy_) detail::Lifecycle::activate(raw);
}

namespace {
// Game time at which a destroy with this delay is due (NaN and negatives count as 0).
double due(float delay_seconds) { return time().frame_time() + (delay_seconds > 0 ? delay_seconds : 0.0); }
}  // namespace

void destroy(Object* object, float delay_seconds) {
  if (object) detail::scene_graph().schedule(object, due(delay_seconds));
}

void destroy(Component* component, float delay_seconds) {
  if (!component) return;
  detail::scene_graph().schedule(component, due(delay_seconds));
}

void dont_destroy_on_load(Object* object) {
  if (!object) return;
  // Marks the root because kept_across_loads reads the flag there; keep ignores a root already
  // being torn down.
  detail::Lifecycle::keep(object->root());
}

Object* find(std::string_view path_or_name) {
  const ObjectView roots = top_level_objects();
  std::string_view path = path_or_name;
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  if (path.empty()) return nullptr;
  // The leading slash is already gone, so "/menu" is searched at any depth, just like "menu".
  if (path.find('/') == std::string_view::npos) {
    for (Object* r : roots)
      if (Object* found = find_active_by_name(r, path)) return found;
    return nullptr;
  }
  std::string_view rest = path;
  std::string_view head = next_segment(rest);
  // Several top-level objects may share a name, so a missing or inactive match under one moves on
  // to the next.
  for (Object* r : roots) {
    if (r->name() != head) continue;
    Object* found = find_below(r, rest);
    if (found && found->active_in_hierarchy()) return found;
  }
  return nullptr;
}

ObjectView top_level_objects() { return ObjectView(detail::scene_graph().roots, {}); }

Object* instantiate(const Object& original, Object* parent) {
  // The map lives only for this call; callers who need to look up copies pass their own.
  CloneMap map;
  return instantiate(original, parent, map);
}

Object* instantiate(const Object& original, Object* parent, CloneMap& map) {
  return detail::Lifecycle::instantiate(original, parent, map);
}

}  // namespace engine
