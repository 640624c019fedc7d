/*
 * Keeps the top-level objects, the queue of timed destroys and a cached list of the components
 * that receive calls. Scheduling marks a target and queues it; process_destroys later hands what
 * is due to Lifecycle, which carries out the destruction. Frame walks share the cached list, which
 * is rebuilt only when the version has moved on and no walk is open, so each begin_walk needs a
 * matching end_walk.
 */
#include "engine/core/scene_graph.h"

#include <algorithm>

#include "engine/core/lifecycle.h"
#include "engine/core/log.h"

namespace engine::detail {

SceneGraph& scene_graph() {
  static SceneGraph* instance = new SceneGraph();  // never destroyed: objects may outlive static teardown
  return *instance;
}

namespace {
// An inactive object cuts off its whole subtree, so its children are not visited.
void collect_from(const Object* o, std::vector<Component*>& out) {
  if (!o->active_in_hierarchy()) return;
  for (const auto& c : o->components())
    if (Lifecycle::delivering(c.get())) out.push_back(c.get());
  for (const Object* k : o->children()) collect_from(k, out);
}
}  // namespace

void SceneGraph::collect(std::vector<Component*>& out) {
  out.clear();
  for (const OwnedObject& r : roots) collect_from(r.get(), out);
}

// If a hook calls changed() mid-walk, a nested walk still gets the old list; the first walk begun
// after walking_ is back to 0 rebuilds it.
const std::vector<Component*>& SceneGraph::begin_walk() {
  // Never rebuilt under a walk that is still reading it (a hook may start another walk).
  if (walking_ == 0 && cached_version_ != version_) {
    collect(cached_);
    cached_version_ = version_;
  }
  ++walking_;
  return cached_;
}

// A repeated request adds no second entry and can only bring the time forward: with 5.0 queued,
// asking for 2.0 gives 2.0, and asking for 8.0 then changes nothing.
void SceneGraph::schedule(Object* object, double at) {
  if (object->dying_) return;
  if (object->destroy_pending_) {
    for (auto& p : pending)
      if (p.object.get() == object) p.at = std::min(p.at, at);
    return;
  }
  object->destroy_pending_ = true;
  pending.push_back({object, nullptr, at});
}

void SceneGraph::schedule(Component* component, double at) {
  if (Lifecycle::dying(component)) return;
  if (Lifecycle::destroy_pending(component)) {
    for (auto& p : pending)
      if (p.component.get() == component) p.at = std::min(p.at, at);
    return;
  }
  Lifecycle::set_destroy_pending(component);
  pending.push_back({nullptr, component, at});
}

void SceneGraph::process_destroys(double now) {
  // Destructions may schedule more; those already due go in this same pass.
  for (std::size_t i = 0; i < pending.size();) {
    // Both references read null once the target has died some other way. The erase moves the next
    // entry to i, so i stays put.
    if (!pending[i].object && !pending[i].component) {
      pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    if (pending[i].at > now + 1e-6) {
      ++i;
      continue;
    }
    // Copied and erased first, since the destruction may append to pending and reallocate it.
    PendingDestroy due = pending[i];
    pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
    if (Object* o = due.object.get()) {
      Lifecycle::destroy_now(o);
    } else if (Component* c = due.component.get()) {
      Lifecycle::destroy_now(c);
    }
  }
}

bool SceneGraph::is_root(const Object* object) const {
  return std::any_of(roots.begin(), roots.end(), [object](const OwnedObject& r) { return r.get() == object; });
}

std::vector<Object*> SceneGraph::root_snapshot() const {
  std::vector<Object*> out;
  out.reserve(roots.size());
  for (const OwnedObject& r : roots) out.push_back(r.get());
  return out;
}

void SceneGraph::destroy_scene_objects() {
  const std::vector<Object*> snapshot = root_snapshot();
  // is_root compares addresses only, so a pointer to a deleted object is dropped here before r is
  // dereferenced.
  for (Object* r : snapshot) {
    // Earlier destructions may have removed or reparented it.
    if (!is_root(r)) continue;
    if (r->kept_ || r->dying_) continue;
    Lifecycle::destroy_now(r);
  }
}

void SceneGraph::destroy_all() {
  // on_destroy may create objects; give up after a few rounds rather than loop for ever.
  for (int round = 0; round < 16 && !roots.empty(); ++round) {
    const std::vector<Object*> snapshot = root_snapshot();
    for (Object* r : snapshot)
      if (is_root(r) && !r->dying_) Lifecycle::destroy_now(r);
  }
  if (!roots.empty()) log::error("teardown: objects keep being created while destroying; {} left", roots.size());
  pending.clear();
}

}  // namespace engine::detail
