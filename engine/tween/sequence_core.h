#pragma once
// The timeline of a Sequence (internal to engine/tween).
#include <functional>
#include <memory>
#include <vector>

#include "engine/tween/tween_core.h"

namespace engine::detail {

class SequenceCore final : public TweenCore {
 public:
  struct Item {
    double start = 0;
    std::shared_ptr<TweenCore> tween;  // or
    Callback callback;
  };

  // False (and logs why) when `tween` cannot join: dead, started, already nested, or this sequence.
  bool place(double start, const std::shared_ptr<TweenCore>& tween);
  void place_callback(double start, Callback f);
  void shift(double seconds);
  void lengthen(double seconds) { set_length(length_ + std::max(0.0, seconds)); }

  double length() const { return length_; }
  double last_start() const { return last_start_; }
  const std::vector<Item>& items() const { return items_; }

 protected:
  void render(int loop, double from, double to, bool callbacks, bool include_from) override;
  void release() override;

 private:
  void set_length(double length);
  std::vector<Item> items_;
  double length_ = 0;
  double last_start_ = 0;
};

}  // namespace engine::detail
