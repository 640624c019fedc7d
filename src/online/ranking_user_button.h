#pragma once
// RankingUserButton: one row of a festival's ranking list; pressing it opens the profile of the
// player the row stands for.
#include <string>

#include "engine/core/component.h"

namespace engine {
class Object;
}

namespace bongaro {

class RankingUserButton : public engine::ComponentOf<RankingUserButton> {
 public:
  static constexpr float kCooldown = 5;

  // Carries the ProfileDialog.
  engine::Object* dialog = nullptr;
  // Record id of the row's player.
  std::string id;

  // Binds the button on the same object to OpenDialog (rows are copies of a hidden template, so
  // each copy binds its own).
  void awake() override;
  void remap(const engine::CloneMap& map) override;

  // Bound to the row's button.
  void OpenDialog();
};

}  // namespace bongaro
