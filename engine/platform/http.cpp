#include "engine/platform/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "engine/core/log.h"
#include "engine/platform/http_checks.h"
#include "engine/platform/http_delivery.h"
#include "engine/platform/json_parse_worker.h"

namespace engine::http {
using namespace checks;
namespace {

struct Transfer {
  RequestId id = 0;
  CURL* easy = nullptr;
  Request request;
  Callback callback;
  curl_slist* header_list = nullptr;
  Response response;
  std::string status_line;
  bool too_large = false;
  std::optional<std::chrono::steady_clock::time_point> deadline;
  char error_buffer[CURL_ERROR_SIZE] = {};

  ~Transfer() {
    // The easy handle goes first because it still refers to the header list; the other members
    // outlive both calls.
    if (easy) curl_easy_cleanup(easy);
    curl_slist_free_all(header_list);
  }
};

// A successful answer whose JSON the worker is parsing; its text travels in the job.
struct Parsing {
  RequestId id;
  Response response;
  Callback callback;
  std::shared_ptr<json::ParseJob> job;
};

using delivery::Ready;

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  // With a limit of 10 and 8 bytes stored, a chunk of 3 makes 11 and is refused whole. Curl then
  // reports a write error, so the flag is what lets finish() name the real cause.
  if (t->response.body.size() + n > t->request.max_response_bytes) {
    t->too_large = true;
    return 0;  // stops the transfer
  }
  t->response.body.append(data, n);
  return n;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  std::string_view line(data, n);
  if (line.rfind("HTTP/", 0) == 0) {
    // A new answer begins (after a 100 Continue, for instance): only the last one counts.
    t->status_line = trim(line);
    t->response.headers.clear();
    return n;
  }
  // The blank line that ends the headers has no colon and is skipped. Only the first colon splits,
  // so a value may contain others.
  size_t colon = line.find(':');
  if (colon != std::string_view::npos && colon > 0) {
    t->response.headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
  }
  return n;
}

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

constexpr const char* kNoProtocolRestriction = "this libcurl cannot limit transfers to http and https";

// A libcurl older than the option accepts every scheme it knows (file://, ftp://...): such a
// transfer is never sent rather than sent unrestricted.
bool restrict_protocols(CURL* e) { return curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK; }

// Tried once on a handle of its own, so that a libcurl without the restriction shows at start.
bool protocols_can_be_restricted() {
  static const bool ok = [] {
    CURL* probe = curl_easy_init();
    if (!probe) return true;  // a transfer that cannot be created fails on its own
    bool accepted = restrict_protocols(probe);
    curl_easy_cleanup(probe);
    return accepted;
  }();
  return ok;
}

}  // namespace

struct Client::Impl {
  CURLM* multi = nullptr;
  std::map<RequestId, std::unique_ptr<Transfer>> active;
  std::deque<Ready> ready;
  std::deque<Parsing> parsing;
  std::unique_ptr<json::ParseWorker> parser;  // started with the first answer to parse
  RequestId next_id = 1;
  std::uint64_t next_sequence = 1;
  bool polling = false;
  Clock clock;

  std::chrono::steady_clock::time_point now() const { return clock ? clock() : std::chrono::steady_clock::now(); }

  // Fails the transfers whose deadline has passed. Checked before the transfers move on, so
  // an answer that comes only after its deadline never counts.
  void expire() {
    const auto at = now();
    std::vector<Transfer*> late;
    for (auto& [id, t] : active) {
      if (t->deadline && at >= *t->deadline) late.push_back(t.get());
    }
    for (Transfer* t : late) {
      t->response.body.clear();
      t->response.error = "timed out after " + format_seconds(t->request.timeout_seconds);
      t->response.status = 0;
      log::warn("http #{}: {} {} failed: {}", t->id, method_name(t->request.method), loggable_url(t->request.url),
                t->response.error);
      ready.push_back({next_sequence++, t->id, std::move(t->response), std::move(t->callback)});
      remove(*t);  // destroys *t
    }
  }

  void fail_later(RequestId id, Callback cb, std::string error) {
    Response r;
    r.error = std::move(error);
    ready.push_back({next_sequence++, id, std::move(r), std::move(cb)});
  }

  // Builds the easy handle; returns an error text when the request cannot be sent.
  std::string configure(Transfer& t) {
    const Request& req = t.request;
    if (req.method == Method::Get && !req.body.empty()) return "a GET request cannot carry a body";
    if (!(req.timeout_seconds >= 0) || !std::isfinite(req.timeout_seconds)) return "invalid timeout";
    for (const auto& [name, value] : req.headers) {
      if (!is_token(name)) return "invalid header name \"" + name + "\"";
      if (!is_safe_value(value)) return "invalid value for header \"" + name + "\"";
    }
    t.easy = curl_easy_init();
    if (!t.easy) return "cannot create a transfer";
    CURL* e = t.easy;
    curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.error_buffer);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    if (curl_easy_setopt(e, CURLOPT_URL, req.url.c_str()) != CURLE_OK) return "invalid URL";
    if (!restrict_protocols(e)) return kNoProtocolRestriction;
    // Redirects are not followed: the custom headers (keys, signatures) would go to the new host.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (req.ca_file) {
      curl_easy_setopt(e, CURLOPT_CAINFO, req.ca_file->c_str());
    } else {
      // The system's bundle alone: curl keeps it parsed across connections only without a CA
      // folder, and parsing it takes longer than a frame.
      curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
    }
    if (req.timeout_seconds > 0) {
      t.deadline = now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                               std::chrono::duration<double>(std::min(req.timeout_seconds, 1e9)));
    }
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(req.max_response_bytes));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);

    bool sends_body = req.method == Method::Post || req.method == Method::Put || !req.body.empty();
    if (req.method == Method::Get) {
      curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else {
      if (sends_body) {
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, req.body.data());
      }
      if (req.method != Method::Post) curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method_name(req.method));
    }

    Headers all = req.headers;
    // Without these, curl would add a form content type and wait for "100 Continue" on large bodies.
    if (sends_body && !has_header(all, "Content-Type")) all.emplace_back("Content-Type", "application/octet-stream");
    if (!has_header(all, "Expect")) all.emplace_back("Expect", "");
    for (const auto& [name, value] : all) {
      std::string line;
      if (!value.empty()) line = name + ": " + value;
      else if (lower(name) == "expect") line = name + ":";  // "Name:" removes curl's own header
      else line = name + ";";                                // "Name;" sends it empty
      curl_slist* grown = curl_slist_append(t.header_list, line.c_str());
      if (!grown) return "out of memory";
      t.header_list = grown;
    }
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.header_list);
    return {};
  }

  void finish(Transfer& t, CURLcode result) {
    Response& r = t.response;
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    r.status = static_cast<int>(status);
    if (t.too_large || result == CURLE_FILESIZE_EXCEEDED) {
      r.error = "response larger than " + std::to_string(t.request.max_response_bytes) + " bytes";
    } else if (result != CURLE_OK) {
      r.error = t.error_buffer[0] ? std::string(t.error_buffer) : std::string(curl_easy_strerror(result));
    } else if (r.status >= 400) {
      r.error = t.status_line.empty() ? "HTTP " + std::to_string(r.status) : t.status_line;
    }
    r.ok = r.error.empty();
    const char* method = method_name(t.request.method);
    const auto& expected = t.request.expected_statuses;
    if (r.ok || std::find(expected.begin(), expected.end(), r.status) != expected.end()) {
      log::debug("http #{}: {} {} -> {} ({} bytes)", t.id, method, loggable_url(t.request.url), r.status,
                 r.body.size());
    } else {
      log::warn("http #{}: {} {} failed: {}", t.id, method, loggable_url(t.request.url), r.error);
    }
  }

  // Moves every transfer on and queues the finished ones for delivery.
  void collect() {
    expire();
    int running = 0;
    curl_multi_perform(multi, &running);
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
      if (msg->msg != CURLMSG_DONE) continue;
      Transfer* t = nullptr;
      curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&t));
      if (!t) continue;
      finish(*t, msg->data.result);
      if (t->request.parse_json && t->response.ok) {
        auto job = std::make_shared<json::ParseJob>();
        job->text = std::move(t->response.body);
        job->max_depth = t->request.max_json_depth;
        job->max_values = t->request.max_json_values;
        if (!parser) parser = std::make_unique<json::ParseWorker>();
        parser->submit(job);
        parsing.push_back({t->id, std::move(t->response), std::move(t->callback), std::move(job)});
      } else {
        ready.push_back({next_sequence++, t->id, std::move(t->response), std::move(t->callback)});
      }
      remove(*t);  // destroys *t
    }
    for (auto it = parsing.begin(); it != parsing.end();) {
      if (!it->job->done.load(std::memory_order_acquire)) {
        ++it;
        continue;
      }
      Response r = std::move(it->response);
      r.body = std::move(it->job->text);
      r.json = std::move(it->job->value);
      r.json_error = std::move(it->job->error);
      if (!r.json) log::warn("http #{}: the answer is not used: {}", it->id, r.json_error);
      ready.push_back({next_sequence++, it->id, std::move(r), std::move(it->callback)});
      it = parsing.erase(it);
    }
  }

  // Curl requires the handle to leave the multi handle before cleanup, which ~Transfer does when
  // the entry is erased.
  void remove(Transfer& t) {
    RequestId id = t.id;  // erasing destroys t
    curl_multi_remove_handle(multi, t.easy);
    active.erase(id);
  }
};

Client::Client() : impl_(std::make_unique<Impl>()) {
  global_init();
  impl_->multi = curl_multi_init();
  if (!impl_->multi) log::error("http: cannot create the transfer set; every request will fail");
  if (!protocols_can_be_restricted()) {
    log::error("http: {} (libcurl {}); every request will fail", kNoProtocolRestriction, curl_version());
  }
}

Client::~Client() {
  // Silent: the game's client goes away during static destruction, possibly after the log.
  Impl& m = *impl_;
  while (!m.active.empty()) m.remove(*m.active.begin()->second);
  m.parsing.clear();
  m.ready.clear();
  m.parser.reset();
  if (m.multi) curl_multi_cleanup(m.multi);
}

RequestId Client::send(Request request, Callback on_done) {
  Impl& m = *impl_;
  RequestId id = m.next_id++;
  auto t = std::make_unique<Transfer>();
  t->id = id;
  t->request = std::move(request);
  t->callback = std::move(on_done);
  log::debug("http #{}: {} {} ({} body bytes; headers: {})", id, method_name(t->request.method),
             loggable_url(t->request.url), t->request.body.size(), describe_headers(t->request.headers));
  // The request already sits in its final place, because configure() hands curl pointers into it;
  // storing the Transfer later moves only the unique_ptr.
  std::string error = m.multi ? m.configure(*t) : std::string("no transfer set");
  if (error.empty() && curl_multi_add_handle(m.multi, t->easy) != CURLM_OK) error = "cannot start the transfer";
  if (!error.empty()) {
    log::warn("http #{}: {} {} not sent: {}", id, method_name(t->request.method), loggable_url(t->request.url), error);
    m.fail_later(id, std::move(t->callback), std::move(error));
    return id;
  }
  m.active.emplace(id, std::move(t));
  return id;
}

void Client::transfer() {
  Impl& m = *impl_;
  if (m.polling || !m.multi) return;
  m.collect();
}

void Client::poll() {
  Impl& m = *impl_;
  if (m.polling || !m.multi) return;  // a callback that polls again gets nothing new
  m.polling = true;
  m.collect();
  // Deliver only what was ready now; a callback may send or cancel others meanwhile.
  delivery::deliver_ready(m.ready, m.next_sequence);
  m.polling = false;
}

bool Client::cancel(RequestId id) {
  Impl& m = *impl_;
  if (auto it = m.active.find(id); it != m.active.end()) {
    log::debug("http #{}: cancelled", id);
    m.remove(*it->second);
    return true;
  }
  if (auto it = std::find_if(m.parsing.begin(), m.parsing.end(), [&](const Parsing& p) { return p.id == id; });
      it != m.parsing.end()) {
    m.parsing.erase(it);  // the worker drops the job or its result
    return true;
  }
  auto it = std::find_if(m.ready.begin(), m.ready.end(), [&](const Ready& r) { return r.id == id; });
  if (it == m.ready.end()) return false;
  m.ready.erase(it);
  return true;
}

void Client::cancel_all() {
  Impl& m = *impl_;
  if (!m.active.empty() || !m.parsing.empty())
    log::info("http: cancelling {} requests under way", m.active.size() + m.parsing.size());
  if (!m.ready.empty()) log::debug("http: dropping {} answers not yet delivered", m.ready.size());
  while (!m.active.empty()) m.remove(*m.active.begin()->second);
  m.parsing.clear();
  m.ready.clear();
}

std::size_t Client::pending() const { return impl_->active.size() + impl_->parsing.size() + impl_->ready.size(); }
std::size_t Client::in_flight() const { return impl_->active.size() + impl_->parsing.size(); }

void Client::set_clock(Clock clock) { impl_->clock = std::move(clock); }

Client& client() {
  static Client instance;
  return instance;
}

}  // namespace engine::http
