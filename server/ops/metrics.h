#pragma once
// What the server counts while it runs, written in the Prometheus text format for the
// metrics listener. Recording is lock-free once a series exists.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>

namespace server {

// The route label of a request: one of a fixed set, never text from the request itself,
// so that no client can grow the number of series.
std::string_view route_label(std::string_view target);
std::string_view method_label(std::string_view method);

class Metrics {
 public:
  void request(std::string_view route, std::string_view method, int status, std::chrono::nanoseconds took);
  void refused_request(int status);
  void refused_connection(bool per_address);
  void commit(std::chrono::nanoseconds took, std::size_t writes);

  struct Gauges {
    std::size_t open_connections = 0;
    std::int64_t rank_index_entries = 0;
  };
  std::string render(const Gauges& gauges) const;

  // Upper bounds in seconds of the latency buckets.
  static constexpr std::array<double, 14> kBounds{0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005, 0.01,
                                                 0.025,  0.05,    0.1,    0.25,  0.5,    1.0,   2.5};

 private:
  struct Histogram {
    std::array<std::atomic<std::uint64_t>, kBounds.size()> buckets{};  // not cumulative
    std::atomic<std::uint64_t> count{0};
    std::atomic<std::uint64_t> sum_ns{0};
    void observe(std::chrono::nanoseconds took);
  };
  struct Family {
    mutable std::shared_mutex mutex;
    std::map<std::string, std::unique_ptr<Histogram>, std::less<>> series;  // key: the label text
    Histogram& at(std::string_view labels);
  };
  static void render_histogram(std::string& out, const char* name, const Family& family);

  Family requests_;
  Family commits_;
  mutable std::shared_mutex counters_mutex_;
  std::map<int, std::uint64_t> refused_requests_;
  std::atomic<std::uint64_t> refused_total_{0};
  std::atomic<std::uint64_t> refused_per_address_{0};
  std::atomic<std::uint64_t> committed_writes_{0};
};

}  // namespace server
