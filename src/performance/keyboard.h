#pragma once
// One pad: a UI element whose press plays its note and makes the gorillas beat, and whose release
// re-opens beats.
#include "engine/core/component.h"
#include "engine/ui/pointer.h"

namespace engine {
class AudioSource;
}

namespace bongaro {

class BongaroManager;
class TitleManager;

class Keyboard : public engine::ComponentOf<Keyboard>, public engine::ui::PointerHandler {
 public:
  int id = 0;  // 0-14
  BongaroManager* bongaroManager = nullptr;
  TitleManager* titleManager = nullptr;
  engine::AudioSource* audioSource = nullptr;  // this pad's own voice

  // The note starts inside this call, so a press sounds with no frame of delay.
  void on_pointer_down(const engine::ui::PointerEvent& event) override;
  void on_pointer_up(const engine::ui::PointerEvent& event) override;
  // A pad hidden while held never hears its release: the hold ends here instead, or it would
  // keep the next beat locked.
  void on_disable() override;

  // A copy's voice is the copy's own.
  void remap(const engine::CloneMap& map) override;

 private:
  int held_ = 0;  // pointers pressed on this pad and not yet released
};

}  // namespace bongaro
