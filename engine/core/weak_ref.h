#pragma once
// A non-owning reference to a scene object or component that reads as null once the target has been
// destroyed, so code can hold on to things it does not own without dangling.
#include <cstddef>
#include <memory>
#include <type_traits>

namespace engine {

namespace detail {
// Shared between a target and the references to it; cleared when the target is deleted.
struct Life {
  bool alive = true;
};
}  // namespace detail

template <class T>
class WeakRef {
 public:
  WeakRef() = default;
  WeakRef(std::nullptr_t) {}
  // T is an Object or a Component (anything with life_token()).
  WeakRef(T* target) {
    if (target) {
      ptr_ = target;
      life_ = target->life_token();
    }
  }
  template <class U>
    requires std::is_convertible_v<U*, T*>
  WeakRef(const WeakRef<U>& other) : ptr_(other.ptr_), life_(other.life_) {}

  T* get() const { return life_ && life_->alive ? ptr_ : nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  void reset() { *this = WeakRef(); }

  bool operator==(const WeakRef& other) const { return get() == other.get(); }
  bool operator==(const T* other) const { return get() == other; }

 private:
  template <class U>
  friend class WeakRef;
  T* ptr_ = nullptr;
  std::shared_ptr<const detail::Life> life_;
};

}  // namespace engine
