/*
 * Keeps the ticket label and the mask in step with the stored ticket count, on opening and at each
 * fixed step, and stores the instant that follows an ad.
 */
#include "src/ads/add_zodezer_dialog.h"

#include <chrono>
#include <string>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/time.h"
#include "engine/ui/graphic.h"
#include "src/game/title_manager.h"
#include "src/state/key.h"
#include "src/state/utc_time.h"

namespace bongaro {

void AddZodezerDialog::on_enable() { ShowTickets(); }

void AddZodezerDialog::fixed_update() {
  ShowTickets();
  const int tickets = Key::ticketNum();
  engine::log::info("{} {}", tickets, tickets > 0 ? "True" : "False");
}

void AddZodezerDialog::ShowTickets() {
  const int tickets = Key::ticketNum();
  if (textTicketNum) textTicketNum->text = "x" + std::to_string(tickets);
  if (buttonMask) buttonMask->set_active(tickets <= 0);
}

// The troop size comes from titleManager when it is set, otherwise from the static list. Four
// gorillas store an instant 12 minutes ahead.
void AddZodezerDialog::SetTime() {
  const int troop = titleManager ? titleManager->GetG() : static_cast<int>(TitleManager::gorillas().size());
  Key::SaveAddTime(utc_text(engine::utc_now() + std::chrono::minutes(3 * troop)));
}

}  // namespace bongaro
