#pragma once
// The listener's TLS context, shared by the front's connections.

#include "server/http/http_front.h"

#include <boost/asio/ssl/context.hpp>

#include <memory>
#include <mutex>

namespace server {

// The listener's certificate and key: a reload swaps in a new context for the connections
// accepted from then on, while each open connection keeps the one it was accepted with.
class TlsContext {
 public:
  explicit TlsContext(std::shared_ptr<boost::asio::ssl::context> ctx) : ctx_(std::move(ctx)) {}
  std::shared_ptr<boost::asio::ssl::context> current() const {
    std::lock_guard lock(mutex_);
    return ctx_;
  }
  void replace(std::shared_ptr<boost::asio::ssl::context> ctx) {
    std::lock_guard lock(mutex_);
    ctx_ = std::move(ctx);
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<boost::asio::ssl::context> ctx_;
};

}  // namespace server
