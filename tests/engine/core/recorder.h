#pragma once
// Test component that writes each lifecycle call to a journal as "<name>.<hook>" and can run an action
// inside any hook.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"

namespace engine::testing {

using Journal = std::vector<std::string>;

class Recorder : public ComponentOf<Recorder> {
 public:
  using Action = std::function<void(Recorder&)>;
  Recorder(Journal* journal, std::string name, bool enabled = true) : journal_(journal), name_(std::move(name)) {
    set_enabled(enabled);  // before the object sees it: no on_enable / on_disable
  }

  Action on_awake_do, on_enable_do, on_start_do, on_update_do, on_destroy_do;

  void awake() override { note("awake", on_awake_do); }
  void on_enable() override { note("enable", on_enable_do); }
  void start() override { note("start", on_start_do); }
  void fixed_update() override { note("fixed", {}); }
  void update() override { note("update", on_update_do); }
  void late_update() override { note("late", {}); }
  void on_disable() override { note("disable", {}); }
  void on_destroy() override { note("destroy", on_destroy_do); }
  void on_application_pause(bool paused) override { note(paused ? "pause" : "resume", {}); }

  const std::string& name() const { return name_; }

 private:
  void note(const char* hook, const Action& action) {
    journal_->push_back(name_ + "." + hook);
    if (action) action(*this);
  }
  Journal* journal_;
  std::string name_;
};

}  // namespace engine::testing
