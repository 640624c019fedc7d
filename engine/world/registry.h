#pragma once
// The enabled components of one kind, in the order they were enabled, for the per-frame walks of the
// renderer (cameras, mesh renderers, particle systems, labels).
#include <algorithm>
#include <span>
#include <vector>

namespace engine::world {

template <class T>
class Registry {
 public:
  static void add(T* item) {
    auto& v = items();
    if (std::find(v.begin(), v.end(), item) == v.end()) v.push_back(item);
  }
  static void remove(T* item) { std::erase(items(), item); }
  static std::span<T* const> all() { return items(); }

 private:
  static std::vector<T*>& items() {
    static std::vector<T*> v;
    return v;
  }
};

}  // namespace engine::world
