/*
 * Switches scenes by destroying the current objects and running the builder registered under the
 * new name. A load() only records the name in pending_, and switch_if_pending() acts on it later.
 * load_now() switches at once, unless a frame walk or hook is running. Both paths end in
 * switch_to().
 */
#include "engine/core/scene.h"

#include <exception>

#include "engine/core/lifecycle.h"
#include "engine/core/log.h"
#include "engine/core/scene_graph.h"

namespace engine {

SceneManager& scenes() {
  static SceneManager* instance = new SceneManager();
  return *instance;
}

void SceneManager::register_scene(std::string name, std::function<void()> builder) {
  builders_[std::move(name)] = std::move(builder);
}

bool SceneManager::has_scene(std::string_view name) const { return builders_.find(name) != builders_.end(); }

bool SceneManager::load(std::string_view name) {
  if (!has_scene(name)) {
    log::error("scene \"{}\" is not registered; staying in \"{}\"", name, active_);
    return false;
  }
  pending_ = std::string(name);
  return true;
}

bool SceneManager::load_now(std::string_view name) {
  // Tearing the scene down under a running frame walk or hook would pull objects from under it.
  if (detail::scene_graph().in_frame || detail::Lifecycle::depth > 0) return load(name);
  if (!has_scene(name)) return load(name);
  pending_.clear();
  switch_to(std::string(name));
  return true;
}

void SceneManager::switch_if_pending() {
  if (pending_.empty()) return;
  const std::string name = std::move(pending_);
  // A moved-from string has an unspecified value, so it is cleared explicitly. This comes before
  // switch_to(), so a load() made by the builder stays pending for the next call.
  pending_.clear();
  switch_to(name);
}

void SceneManager::switch_to(const std::string& name) {
  detail::scene_graph().destroy_scene_objects();
  // Set between the two steps: destroy hooks still read the old name, the builder already reads
  // its own.
  active_ = name;
  auto it = builders_.find(name);
  if (it == builders_.end()) return;
  const std::function<void()> builder = it->second;  // the builder may register scenes
  try {
    if (builder) builder();
  } catch (const std::exception& e) {
    log::error("building scene \"{}\" failed: {}", name, e.what());
  } catch (...) {
    log::error("building scene \"{}\" failed", name);
  }
}

void SceneManager::reset() {
  builders_.clear();
  active_.clear();
  pending_.clear();
}

}  // namespace engine
