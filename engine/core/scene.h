#pragma once
// Scenes: named builder functions that create a scene's objects; loading one replaces the current scene.
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace engine {

class SceneManager {
 public:
  // Registers (or replaces) the builder of `name`. The builder creates top-level objects with
  // Object::create / instantiate.
  void register_scene(std::string name, std::function<void()> builder);
  bool has_scene(std::string_view name) const;
  // At the end of the current frame (or of the next one, when called between frames): destroys every
  // object not kept with dont_destroy_on_load, then runs the builder. An unknown name is refused with
  // an error and returns false; the current scene stays.
  bool load(std::string_view name);
  // Loads at once; for start-up and tests, between frames. Inside a frame it behaves as load().
  bool load_now(std::string_view name);
  const std::string& active_scene_name() const { return active_; }
  // Name of the scene a load() is waiting to switch to, or empty.
  const std::string& pending_scene_name() const { return pending_; }

  // Performs a pending load; the frame loop calls this at the end of each frame.
  void switch_if_pending();
  void reset();

 private:
  void switch_to(const std::string& name);
  std::map<std::string, std::function<void()>, std::less<>> builders_;
  std::string active_;
  std::string pending_;
};

SceneManager& scenes();

}  // namespace engine
