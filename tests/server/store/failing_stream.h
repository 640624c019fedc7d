#pragma once
// A stream buffer that hands out its text, then fails as a broken disk or pipe would.
#include <stdexcept>
#include <streambuf>
#include <string>
#include <utility>

namespace server::testing {

class FailingAfter : public std::streambuf {
 public:
  explicit FailingAfter(std::string text) : text_(std::move(text)) { setg(text_.data(), text_.data(), text_.data() + text_.size()); }

 protected:
  int_type underflow() override { throw std::runtime_error("device error"); }

 private:
  std::string text_;
};

}  // namespace server::testing
