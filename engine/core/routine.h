#pragma once
// Routines: cooperative sequences on C++20 coroutines, resumed by the frame loop on the main thread.
//
//   engine::Routine blink(engine::Object* lamp) {      // take parameters by value: a routine
//     for (int i = 0; i < 3; ++i) {                     // outlives the call that made it
//       lamp->set_active(!lamp->active_self());
//       co_await engine::wait_seconds(0.5f);
//     }
//   }
//   handle = component.start_routine(blink(lamp));     // runs up to the first wait inside this call
//
// A routine may hand back a result with `co_yield true;` (the last value yielded is the result;
// yielding does not suspend). `bool ok = co_await other(...);` runs `other` nested to its end and gives
// its result (false when it yielded none). A routine dies when the object that runs it is deactivated or
// destroyed, when the component that started it is destroyed, or when it is stopped by its handle; its
// coroutine frame (and every nested one) is freed at that moment or, if it is running, at its next wait.
//
// Lifetimes: a routine outlives the expression that created it, so references and string_views passed
// as parameters dangle; pass values (or pointers to things that outlive the routine, such as the
// component whose member function the routine is). A lambda with captures must not itself be the
// coroutine (its closure dies at the end of the statement); write a captureless lambda or a function
// taking the values as parameters. Hold scene things that may go away as WeakRef.
#include <coroutine>
#include <cstdint>
#include <cstddef>
#include <functional>
#include <utility>

namespace engine {

class Object;
class Component;

namespace detail {
struct RoutineState;
}

class [[nodiscard]] Routine {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(Handle h) noexcept;
    void await_resume() const noexcept {}
  };

  struct promise_type {
    detail::RoutineState* state = nullptr;  // the started routine this frame belongs to
    std::coroutine_handle<> continuation;   // the routine awaiting this one, when nested
    bool result = false;

    Routine get_return_object() noexcept { return Routine(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() const noexcept { return {}; }
    FinalAwaiter final_suspend() const noexcept { return {}; }
    void return_void() const noexcept {}
    std::suspend_never yield_value(bool value) noexcept {
      result = value;
      return {};
    }
    void unhandled_exception() noexcept;
  };

  // Awaiting a routine runs it nested, inside the awaiting one, and gives its result.
  struct NestedAwaiter {
    Handle child;
    bool await_ready() const noexcept { return !child || child.done(); }
    std::coroutine_handle<> await_suspend(Handle parent) noexcept;
    bool await_resume() const noexcept { return child && child.promise().result; }
  };

  Routine() = default;
  Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Routine& operator=(Routine&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() { reset(); }

  bool valid() const { return static_cast<bool>(handle_); }
  bool done() const { return handle_ && handle_.done(); }
  // The result so far (the last value yielded).
  bool result() const { return handle_ && handle_.promise().result; }

  NestedAwaiter operator co_await() const& noexcept { return {handle_}; }
  NestedAwaiter operator co_await() const&& noexcept { return {handle_}; }

  // Hands the frame over (to the scheduler); the Routine is empty afterwards.
  Handle release() { return std::exchange(handle_, {}); }

 private:
  explicit Routine(Handle h) : handle_(h) {}
  void reset() {
    if (handle_) handle_.destroy();
    handle_ = {};
  }
  Handle handle_;
};

// Names a started routine. Stale handles (finished, stopped, default) are harmless everywhere.
struct RoutineHandle {
  std::uint32_t index = 0;
  std::uint32_t generation = 0;  // 0: names nothing

  bool running() const;
  bool empty() const { return generation == 0; }
  bool operator==(const RoutineHandle&) const = default;
};

// Starts `routine` on `owner` (it dies with the owner's deactivation or destruction) and runs its first
// step before returning. `starter`, when given, is the component the routine also dies with. Starting on
// an object that is not active in the hierarchy is refused with a warning and gives an empty handle.
RoutineHandle start_routine(Object* owner, Routine routine, Component* starter = nullptr);
void stop_routine(RoutineHandle handle);
bool routine_running(RoutineHandle handle);
// Routines alive right now (started, not yet finished or stopped).
std::size_t running_routine_count();

// --- Waits. Only usable inside a Routine. ---

// Resumes in the routine pass of a later frame once `seconds` of game time have passed.
struct WaitSeconds {
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept;
  void await_resume() const noexcept {}
};
// Resumes in the routine pass of the next frame.
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept;
  void await_resume() const noexcept {}
};
// Resumes after the fixed-step calls of the next fixed step (never the one that is running).
struct NextFixedStep {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept;
  void await_resume() const noexcept {}
};
// Resumes after drawing, at the end of this frame (or of the next one when this frame's end has begun).
struct EndOfFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept;
  void await_resume() const noexcept {}
};
// Tested at once (no suspension when already met), then in every frame's routine pass.
// Write `auto w = wait_until([captures] {...}); co_await w;` when the lambda captures anything with
// a destructor (a shared_ptr, a string): g++ 12 destroys such a temporary twice when it appears
// inside the co_await expression itself.
// An empty condition counts as met.
struct WaitCondition {
  std::function<bool()> condition;
  bool until;  // true: wait until the condition holds; false: wait while it holds
  bool met() const { return !condition || condition() == until; }
  bool await_ready() const { return met(); }
  void await_suspend(Routine::Handle h) const noexcept;
  void await_resume() const noexcept {}
};

inline WaitSeconds wait_seconds(float seconds) { return {seconds}; }
inline NextFrame next_frame() { return {}; }
inline NextFixedStep next_fixed_step() { return {}; }
inline EndOfFrame end_of_frame() { return {}; }
inline WaitCondition wait_until(std::function<bool()> condition) { return {std::move(condition), true}; }
inline WaitCondition wait_while(std::function<bool()> condition) { return {std::move(condition), false}; }

}  // namespace engine
