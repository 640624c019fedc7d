#pragma once
// ProfileDialog: another player's skin, name, champion count and streak, read from the backend.
// It shows its loading indicator until the profile arrives (and keeps it when the read fails).
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/routine.h"

namespace engine {
class Object;
namespace ui {
class Image;
class Label;
}  // namespace ui
}  // namespace engine

namespace bongaro {

class OnlineBongaro;
class SkinManager;

class ProfileDialog : public engine::ComponentOf<ProfileDialog> {
 public:
  // Null: the scene's.
  SkinManager* skinManager = nullptr;
  engine::ui::Label* nameText = nullptr;
  engine::ui::Label* kingNumTex = nullptr;
  // Sits in a badge two levels above it, shown for a streak of 2 or more.
  engine::ui::Label* straightwinsTex = nullptr;
  engine::ui::Image* skin = nullptr;
  // Hidden while loading.
  std::vector<engine::Object*> hides;
  engine::Object* loading = nullptr;
  OnlineBongaro* online = nullptr;

  void remap(const engine::CloneMap& map) override;

  // Shows the dialog and the profile of record `id`.
  void OpenDialog(std::string id);

 private:
  engine::Routine Load(std::string id);
  engine::RoutineHandle load_;
};

}  // namespace bongaro
