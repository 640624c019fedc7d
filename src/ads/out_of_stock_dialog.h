#pragma once
// Shown once the barrels have nothing left to give: its close control appears only after a
// moment, and the store review is asked for meanwhile.
#include "engine/core/component.h"
#include "engine/core/routine.h"

namespace engine {
class Object;
}

namespace bongaro {

class TitleManager;

class OutOfStockDialog : public engine::ComponentOf<OutOfStockDialog> {
 public:
  TitleManager* title = nullptr;
  engine::Object* close = nullptr;

  void on_enable() override;

 private:
  engine::Routine Opening();
};

}  // namespace bongaro
