/*
 * Hands out a rising id for each granted request, lets a launch through only with an id already
 * handed out, and then shows a panel whose buttons finish the operation.
 */
#include "engine/sdl/desktop_store_review.h"

#include "engine/platform/open_url.h"
#include "engine/sdl/overlay_panel.h"

namespace engine::sdl {

void DesktopStoreReview::request_review_flow(std::shared_ptr<review::Operation> op) {
  if (store_url_.empty() || !is_openable_url(store_url_)) {
    op->finish("error");
    return;
  }
  // Counted up before use, so the first id is 1 and 0 can stand for nothing granted.
  op->finish({}, {++granted_});
}

void DesktopStoreReview::launch_review_flow(const review::ReviewInfo& info, std::shared_ptr<review::Operation> op) {
  // Only what a request of ours granted may be launched.
  if (info.id == 0 || info.id > granted_) {
    op->finish("error");
    return;
  }
  PanelLayout layout;
  layout.name = "storeReview";
  layout.title = "レビューのお願い / Rate this app";
  layout.text = "ストアで評価しますか?\nWould you rate it in the store?";
  // A copy, so the button's lambda needs nothing of this object when it runs.
  std::string address = store_url_;
  layout.buttons.push_back({"yes", "評価する / Rate now", Color::rgb8(60, 130, 220), [op, address] {
                            op->finish(open_url(address) ? std::string() : std::string("error"));
                          }});
  layout.buttons.push_back({"no", "あとで / Not now", Color::rgb8(150, 150, 160), [op] { op->finish({}); }});
  open_overlay_panel(layout);
}

}  // namespace engine::sdl
