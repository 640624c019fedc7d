#pragma once
// The tickets won at a festival result. Its close control stays hidden for a moment after it opens, so
// a press meant for the dialog before it cannot close this one unseen.
#include "engine/core/component.h"
#include "engine/core/routine.h"

namespace engine {
class Object;
namespace ui {
class Label;
}
}  // namespace engine

namespace bongaro {

class ResultRewardDialog : public engine::ComponentOf<ResultRewardDialog> {
 public:
  static constexpr float kCloseDelay = 0.3f;

  engine::Object* close = nullptr;
  engine::ui::Label* numText = nullptr;  // the caller writes "x" and the ticket count

  void on_enable() override;
  void remap(const engine::CloneMap& map) override;

 private:
  engine::Routine ShowClose();
};

}  // namespace bongaro
