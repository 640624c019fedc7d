/*
 * Counts requests, refusals, connections and commits in memory and prints them in the Prometheus
 * text format. Each timing lands in a histogram chosen by its label text, which is both the key of
 * the series and what render prints between the braces. Timings for an existing series are relaxed
 * atomic additions without an exclusive lock, so threads hold each other up little. Labels need a
 * small, fixed set of values, as nothing here removes a series once made.
 */
#include "server/ops/metrics.h"

#include "server/api/api.h"

#include <fmt/format.h>

#include <mutex>

namespace server {

// Reduces a request target to one of five names, so that object ids do not make a series each.
// After kApiPrefix, "bongaro_user" gives "class" and "bongaro_user/x1" gives "object"; the query
// is cut off first, so a slash in it does not count.
std::string_view route_label(std::string_view target) {
  const std::string_view path = target.substr(0, target.find('?'));
  if (path == kVersionFilePath) return "version_file";
  const std::string_view prefix = kApiPrefix;
  if (path.substr(0, prefix.size()) == prefix) {
    return path.find('/', prefix.size()) == std::string_view::npos ? "class" : "object";
  }
  const std::string_view api = "/2013-09-01/";
  if (path.substr(0, api.size()) == api) return "api_other";
  return "other";
}

std::string_view method_label(std::string_view method) {
  for (const std::string_view known : {"GET", "POST", "PUT", "DELETE", "HEAD", "OPTIONS", "PATCH"}) {
    if (method == known) return known;
  }
  return "other";
}

void Metrics::Histogram::observe(std::chrono::nanoseconds took) {
  const double seconds = std::chrono::duration<double>(took).count();
  for (std::size_t i = 0; i < kBounds.size(); ++i) {
    // Only the first bucket that fits is raised, and render_histogram adds them up. With bounds
    // 0.1 and 0.5, say, 0.3 s goes to the second; a time above the last bound raises just the
    // count and the sum.
    if (seconds <= kBounds[i]) {
      buckets[i].fetch_add(1, std::memory_order_relaxed);
      break;
    }
  }
  count.fetch_add(1, std::memory_order_relaxed);
  // A negative duration is taken as 0, since the cast to unsigned would turn it into a huge
  // number.
  sum_ns.fetch_add(static_cast<std::uint64_t>(std::max<std::int64_t>(took.count(), 0)), std::memory_order_relaxed);
}

Metrics::Histogram& Metrics::Family::at(std::string_view labels) {
  {
    std::shared_lock lock(mutex);
    const auto it = series.find(labels);
    if (it != series.end()) return *it->second;
  }
  std::unique_lock lock(mutex);
  // Looked up again, because another thread may have made the series between the two locks. The
  // reference stays good after the unlock, since the histogram is on the heap and does not move
  // with the map.
  auto& h = series[std::string(labels)];
  if (!h) h = std::make_unique<Histogram>();
  return *h;
}

void Metrics::request(std::string_view route, std::string_view method, int status, std::chrono::nanoseconds took) {
  // The values go in unescaped, so a quote in one would break the printed line; the names from
  // route_label and method_label hold none.
  requests_.at(fmt::format("route=\"{}\",method=\"{}\",status=\"{}\"", route, method, status)).observe(took);
}

void Metrics::refused_request(int status) {
  std::unique_lock lock(counters_mutex_);
  ++refused_requests_[status];
}

void Metrics::refused_connection(bool per_address) {
  (per_address ? refused_per_address_ : refused_total_).fetch_add(1, std::memory_order_relaxed);
}

void Metrics::commit(std::chrono::nanoseconds took, std::size_t writes) {
  commits_.at("").observe(took);
  committed_writes_.fetch_add(writes, std::memory_order_relaxed);
}

void Metrics::render_histogram(std::string& out, const char* name, const Family& family) {
  std::shared_lock lock(family.mutex);
  for (const auto& [labels, h] : family.series) {
    const std::string sep = labels.empty() ? "" : ",";
    std::uint64_t cumulative = 0;
    for (std::size_t i = 0; i < kBounds.size(); ++i) {
      // Prometheus buckets are cumulative: stored counts 2, 3 and 1 print as 2, 5 and 6.
      cumulative += h->buckets[i].load(std::memory_order_relaxed);
      out += fmt::format("{}_bucket{{{}{}le=\"{}\"}} {}\n", name, labels, sep, kBounds[i], cumulative);
    }
    // Read once, so that the +Inf bucket and _count agree even while observations go on.
    const auto count = h->count.load(std::memory_order_relaxed);
    out += fmt::format("{}_bucket{{{}{}le=\"+Inf\"}} {}\n", name, labels, sep, count);
    const std::string braces = labels.empty() ? "" : "{" + labels + "}";
    out += fmt::format("{}_sum{} {}\n", name, braces, static_cast<double>(h->sum_ns.load(std::memory_order_relaxed)) * 1e-9);
    out += fmt::format("{}_count{} {}\n", name, braces, count);
  }
}

std::string Metrics::render(const Gauges& gauges) const {
  std::string out;
  out.reserve(8192);
  out += "# HELP bongaro_http_request_duration_seconds Time from a request's last byte to its answer, by route, method "
         "and status.\n# TYPE bongaro_http_request_duration_seconds histogram\n";
  render_histogram(out, "bongaro_http_request_duration_seconds", requests_);
  out += "# HELP bongaro_http_refused_requests_total Requests the front answered itself: malformed, too large, too "
         "long.\n# TYPE bongaro_http_refused_requests_total counter\n";
  {
    std::shared_lock lock(counters_mutex_);
    for (const auto& [status, n] : refused_requests_) {
      out += fmt::format("bongaro_http_refused_requests_total{{status=\"{}\"}} {}\n", status, n);
    }
  }
  out += fmt::format(
      "# HELP bongaro_http_refused_connections_total Connections closed at once for a connection limit.\n"
      "# TYPE bongaro_http_refused_connections_total counter\n"
      "bongaro_http_refused_connections_total{{limit=\"total\"}} {}\n"
      "bongaro_http_refused_connections_total{{limit=\"per_address\"}} {}\n"
      "# HELP bongaro_http_open_connections Connections open on the API listener.\n"
      "# TYPE bongaro_http_open_connections gauge\n"
      "bongaro_http_open_connections {}\n"
      "# HELP bongaro_rank_index_entries Scores held by the in-memory rank index.\n"
      "# TYPE bongaro_rank_index_entries gauge\n"
      "bongaro_rank_index_entries {}\n",
      refused_total_.load(), refused_per_address_.load(), gauges.open_connections, gauges.rank_index_entries);
  out += "# HELP bongaro_storage_commit_duration_seconds Time of each durable write transaction.\n"
         "# TYPE bongaro_storage_commit_duration_seconds histogram\n";
  render_histogram(out, "bongaro_storage_commit_duration_seconds", commits_);
  out += fmt::format(
      "# HELP bongaro_storage_committed_writes_total Writes made durable.\n"
      "# TYPE bongaro_storage_committed_writes_total counter\n"
      "bongaro_storage_committed_writes_total {}\n",
      committed_writes_.load());
  return out;
}

}  // namespace server
