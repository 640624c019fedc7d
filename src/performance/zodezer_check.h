#pragma once
// The face quiz: nine buttons show gorilla faces, one of them the right face; five touches of the
// right face in a row of turns pay a gift of points and close the quiz. Wrong touches cost nothing.
// Lives on the quiz dialog; every opening starts over.
#include <array>
#include <vector>

#include "engine/core/component.h"

namespace engine {
class Object;
namespace ui {
class Button;
class Label;
}  // namespace ui
}  // namespace engine

namespace bongaro {

class TitleManager;

class ZodezerCheck : public engine::ComponentOf<ZodezerCheck> {
 public:
  static constexpr int kButtonCount = 9;
  static constexpr int kTurns = 5;
  static constexpr int kGift = 100;

  // --- Scene data ---
  // Face templates: 0 is the right face, 1-3 the wrong ones. Each button shows copies of them.
  std::vector<engine::Object*> face;
  // The nine face buttons; button k calls OnTouch(k).
  std::vector<engine::ui::Button*> buttons;
  engine::ui::Label* nokoriText = nullptr;
  TitleManager* titleManager = nullptr;

  // --- State ---
  // Turns left, shared by every quiz.
  static inline int nokori = kTurns;
  // The button that shows the right face this turn.
  int answer = 0;

  void on_enable() override;
  void remap(const engine::CloneMap& map) override;

  void OnTouch(int num);
  // A new turn: the turns-left text, a new place for the right face, new wrong faces elsewhere.
  void FaceUpdate();

  // The face button k shows (-1 before the first turn or for a button that does not exist).
  int ShownFace(int k) const;

 private:
  void ShowFace(int k, int faceIndex);
  std::array<int, kButtonCount> shown_ = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
};

}  // namespace bongaro
