/*
 * Each enabling starts a routine that hides the close control, calls ReviewDialog() after 2
 * seconds and shows the control at 4.
 */
#include "src/ads/out_of_stock_dialog.h"

#include "engine/core/object.h"
#include "src/game/title_manager.h"

namespace bongaro {

void OutOfStockDialog::on_enable() { start_routine(Opening()); }

engine::Routine OutOfStockDialog::Opening() {
  if (close) close->set_active(false);
  co_await engine::wait_seconds(2);
  if (title) title->ReviewDialog();
  co_await engine::wait_seconds(2);
  if (close) close->set_active(true);
}

}  // namespace bongaro
