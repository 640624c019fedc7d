#pragma once
// The store review of the desktop: the request is granted when a store page is known ("error"
// otherwise); the launch asks the person in a small panel and, on yes, opens the store page. Either
// answer completes the flow, as a store's own form does.
#include <string>

#include "engine/platform/store_review.h"

namespace engine::sdl {

class DesktopStoreReview : public review::Facility {
 public:
  explicit DesktopStoreReview(std::string store_url) : store_url_(std::move(store_url)) {}

  void request_review_flow(std::shared_ptr<review::Operation> op) override;
  void launch_review_flow(const review::ReviewInfo& info, std::shared_ptr<review::Operation> op) override;

 private:
  std::string store_url_;
  unsigned long granted_ = 0;
};

}  // namespace engine::sdl
