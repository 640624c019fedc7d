/*
 * Passes a pad's pointer events on to two independent receivers, either of which may be absent.
 * The beat is signalled before the orb search, so walking the particles does not hold it up. A
 * release concerns only the beat.
 */
#include "src/performance/keyboard.h"

#include "engine/audio/audio_source.h"
#include "engine/core/clone_map.h"
#include "src/game/title_manager.h"
#include "src/performance/bongaro_manager.h"
#include "src/performance/buff_manager.h"

namespace bongaro {

void Keyboard::on_pointer_down(const engine::ui::PointerEvent& event) {
  if (bongaroManager) bongaroManager->OnBongaro(id);
  if (titleManager) {
    titleManager->SetTimeInit();
    if (BuffManager* buff = titleManager->buffManager) buff->Touch(id, event.screen_position);
  }
}

void Keyboard::on_pointer_up(const engine::ui::PointerEvent& /*event*/) {
  if (bongaroManager) bongaroManager->OnBongaroUp();
}

void Keyboard::remap(const engine::CloneMap& map) { audioSource = map.map(audioSource); }

}  // namespace bongaro
