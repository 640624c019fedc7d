// HTTP in a browser page: every request goes through the browser (emscripten's fetch, an
// XMLHttpRequest underneath), so it is asynchronous by nature. The browser calls back between
// frames, on the page's only thread; answers wait in a queue until the frame loop polls, as with
// the desktop's client. The browser follows redirects itself and refuses some headers (Expect,
// Content-Length); certificates are the browser's, so Request::ca_file is not used.
#include <emscripten/fetch.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <unordered_map>
#include <vector>

#include "engine/core/log.h"
#include "engine/platform/http.h"
#include "engine/platform/http_checks.h"
#include "engine/platform/http_delivery.h"
#include "engine/platform/json_parse_worker.h"

namespace engine::http {
using namespace checks;
namespace {

// One request under way. Client::Impl::active owns it from send() until its outcome is queued or
// it is cancelled; the fetch is given pointers into its header strings and body, so those stay
// untouched meanwhile.
struct Transfer {
  RequestId id = 0;
  // Real keys start at 1, so a transfer refused before it was registered can still go through
  // remove(): erasing key 0 matches nothing.
  std::uint64_t key = 0;  // in live_fetches()
  emscripten_fetch_t* fetch = nullptr;
  Request request;
  Callback callback;
  // The header list and method the browser reads while the request starts.
  std::vector<std::string> header_text;
  std::vector<const char*> header_pointers;
  std::optional<std::chrono::steady_clock::time_point> deadline;
};

using delivery::Ready;

// Untyped pointers let the free function on_finished() reach a Client::Impl, which is defined only
// further down.
struct Live {
  void* impl;  // the Client::Impl that sent it
  void (*deliver)(void* impl, RequestId id, emscripten_fetch_t* fetch);
  RequestId id;
};

// Fetches the browser may still call back for, by a key that is never reused: a callback whose key
// is gone belongs to a request that was cancelled or to a client that went away.
std::unordered_map<std::uint64_t, Live>& live_fetches() {
  static std::unordered_map<std::uint64_t, Live> live;
  return live;
}
std::uint64_t next_key = 1;

Headers parse_headers(const char* text) {
  Headers out;
  std::string_view rest(text);
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    std::size_t colon = line.find(':');
    if (colon != std::string_view::npos && colon > 0)
      out.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
  }
  return out;
}

void on_finished(emscripten_fetch_t* fetch);

}  // namespace

// A request waits in `active` until it is answered, refused, timed out or cancelled; all but the
// cancelled ones then move to `ready`, where poll() picks them up. live_fetches() holds this
// object's bare address, so each key must be erased before the object goes.
struct Client::Impl {
  std::map<RequestId, std::unique_ptr<Transfer>> active;
  std::deque<Ready> ready;
  RequestId next_id = 1;
  std::uint64_t next_sequence = 1;
  // Set while callbacks run; it keeps a nested poll() or transfer() from expiring requests in the
  // middle of a delivery.
  bool polling = false;
  Clock clock;

  std::chrono::steady_clock::time_point now() const { return clock ? clock() : std::chrono::steady_clock::now(); }

  // Queues the failure instead of calling back, so a callback never runs inside send().
  void fail_later(RequestId id, Callback cb, std::string error) {
    Response r;
    r.error = std::move(error);
    ready.push_back({next_sequence++, id, std::move(r), std::move(cb)});
  }

  // Stops the browser's request (if any) and forgets the transfer.
  void remove(Transfer& t) {
    live_fetches().erase(t.key);  // first: closing calls back synchronously, and that call finds nothing
    // Copied out because the erase destroys `t`, and both values are needed during or after it.
    emscripten_fetch_t* fetch = t.fetch;
    RequestId id = t.id;
    active.erase(id);  // destroys t
    if (fetch) emscripten_fetch_close(fetch);
  }

  void expire() {
    const auto at = now();
    // Collected first, because remove() erases from `active` and would break the loop over it.
    std::vector<Transfer*> late;
    for (auto& [id, t] : active)
      if (t->deadline && at >= *t->deadline) late.push_back(t.get());
    for (Transfer* t : late) {
      Response r;
      r.error = "timed out after " + format_seconds(t->request.timeout_seconds);
      log::warn("http #{}: {} {} failed: {}", t->id, method_name(t->request.method), loggable_url(t->request.url),
                r.error);
      // The callback moves into the queue before remove() destroys the transfer that held it.
      ready.push_back({next_sequence++, t->id, std::move(r), std::move(t->callback)});
      remove(*t);
    }
  }

  // Returns an empty string once the fetch runs, else the reason it does not. The checks come
  // before any registration, so a refusal leaves nothing to undo.
  std::string start(Transfer& t) {
    const Request& req = t.request;
    if (req.method == Method::Get && !req.body.empty()) return "a GET request cannot carry a body";
    // The negated comparison also refuses NaN, which a plain `< 0` would let through. Zero is
    // accepted and sets no deadline.
    if (!(req.timeout_seconds >= 0) || !std::isfinite(req.timeout_seconds)) return "invalid timeout";
    if (req.url.rfind("http://", 0) != 0 && req.url.rfind("https://", 0) != 0) return "invalid URL";
    for (const auto& [name, value] : req.headers) {
      if (!is_token(name)) return "invalid header name \"" + name + "\"";
      if (!is_safe_value(value)) return "invalid value for header \"" + name + "\"";
    }
    // POST and PUT count as sending a body even when it is empty, so they get the default content
    // type too.
    const bool sends_body = req.method == Method::Post || req.method == Method::Put || !req.body.empty();
    Headers all = req.headers;
    if (sends_body && !has_header(all, "Content-Type")) all.emplace_back("Content-Type", "application/octet-stream");
    for (const auto& [name, value] : all) {
      t.header_text.push_back(name);
      t.header_text.push_back(value);
    }
    // Taken only once `header_text` is complete: adding a string may move the others and leave
    // earlier pointers dangling.
    for (const std::string& s : t.header_text) t.header_pointers.push_back(s.c_str());
    // The list alternates name and value and ends with null, so one header makes three pointers.
    t.header_pointers.push_back(nullptr);

    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strcpy(attr.requestMethod, method_name(req.method));
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    attr.requestHeaders = t.header_pointers.data();
    if (sends_body) {
      attr.requestData = req.body.data();
      attr.requestDataSize = req.body.size();
    }
    if (req.timeout_seconds > 0) {
      // The cap keeps the milliseconds within 32 bits: 1e6 seconds is 1e9 ms. A timeout of 2.5
      // gives 2500.
      attr.timeoutMSecs = static_cast<unsigned long>(std::min(req.timeout_seconds, 1e6) * 1000);
      // The client's own deadline, measured on its replaceable clock and checked by expire(). Its
      // cap keeps the conversion to clock ticks from overflowing.
      t.deadline = now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                               std::chrono::duration<double>(std::min(req.timeout_seconds, 1e9)));
    }
    t.key = next_key++;
    live_fetches()[t.key] = {this, &Impl::deliver, t.id};
    // The fetch carries the key, not a pointer, so a late callback can be recognised by a failed
    // lookup instead of touching a destroyed transfer.
    attr.userData = reinterpret_cast<void*>(static_cast<std::uintptr_t>(t.key));
    attr.onsuccess = on_finished;
    // Success and failure share one function; finish() tells them apart by the status.
    attr.onerror = on_finished;
    t.fetch = emscripten_fetch(&attr, req.url.c_str());
    if (!t.fetch) {
      live_fetches().erase(t.key);
      return "the browser did not start the request";
    }
    return {};
  }

  // finish() must run first: it reads the fetch and takes the callback, while remove() closes the
  // one and destroys the other.
  static void deliver(void* impl, RequestId id, emscripten_fetch_t* fetch) {
    auto& m = *static_cast<Impl*>(impl);
    auto t = m.active.find(id);
    if (t == m.active.end()) return;
    m.finish(*t->second, fetch);
    m.remove(*t->second);
  }

  // The browser's answer (or failure) of a live transfer.
  void finish(Transfer& t, emscripten_fetch_t* fetch) {
    Response r;
    // The field is an unsigned short, where -1 reads as 65535; that is turned into 0, meaning no
    // answer.
    r.status = fetch->status == static_cast<unsigned short>(-1) ? 0 : fetch->status;
    if (std::size_t length = emscripten_fetch_get_response_headers_length(fetch); length > 0) {
      // One byte more than the length, for the terminating null.
      std::string text(length + 1, '\0');
      emscripten_fetch_get_response_headers(fetch, text.data(), text.size());
      r.headers = parse_headers(text.c_str());
    }
    // The size is judged before the status: an oversized 404 reports its size as the error, though
    // `status` still says 404.
    if (fetch->numBytes > t.request.max_response_bytes) {
      r.error = "response larger than " + std::to_string(t.request.max_response_bytes) + " bytes";
    } else {
      if (fetch->data && fetch->numBytes > 0) r.body.assign(fetch->data, static_cast<std::size_t>(fetch->numBytes));
      if (r.status == 0) {
        r.error = fetch->statusText[0] ? std::string("no answer: ") + fetch->statusText : "no answer from the server";
      } else if (r.status >= 400) {
        // Gives "HTTP 404 Not Found", or just "HTTP 404" when the status text is empty.
        r.error = "HTTP " + std::to_string(r.status) + (fetch->statusText[0] ? std::string(" ") + fetch->statusText : "");
      }
    }
    r.ok = r.error.empty();
    // A failed response keeps its status and headers but not its body.
    if (!r.ok) r.body.clear();
    const char* method = method_name(t.request.method);
    const auto& expected = t.request.expected_statuses;
    // An expected status only quiets the log; `ok` stays false for a 404 listed there.
    if (r.ok || std::find(expected.begin(), expected.end(), r.status) != expected.end()) {
      log::debug("http #{}: {} {} -> {} ({} bytes)", t.id, method, loggable_url(t.request.url), r.status, r.body.size());
    } else {
      log::warn("http #{}: {} {} failed: {}", t.id, method, loggable_url(t.request.url), r.error);
    }
    if (r.ok && t.request.parse_json) {
      // No thread to hand it to: the answer is parsed here, between frames.
      json::ParseJob job;
      job.text = std::move(r.body);
      job.max_depth = t.request.max_json_depth;
      job.max_values = t.request.max_json_values;
      // A failed parse leaves `ok` true: callers see it by the missing `json` and the text in
      // `json_error`.
      json::ParseWorker::run(job);
      r.body = std::move(job.text);
      r.json = std::move(job.value);
      r.json_error = std::move(job.error);
      if (!r.json) log::warn("http #{}: the answer is not used: {}", t.id, r.json_error);
    }
    ready.push_back({next_sequence++, t.id, std::move(r), std::move(t.callback)});
  }
};

namespace {

void on_finished(emscripten_fetch_t* fetch) {
  const auto key = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(fetch->userData));
  auto it = live_fetches().find(key);
  if (it == live_fetches().end()) return;  // cancelled: whoever cancelled closes the fetch
  // Copied, because delivering erases the map entry `it` points to.
  Live live = it->second;
  live.deliver(live.impl, live.id, fetch);
}

}  // namespace

Client::Client() : impl_(std::make_unique<Impl>()) {}

// Removing the transfers drops their keys, so no later browser callback can reach the freed Impl.
// Callbacks still waiting are discarded uncalled.
Client::~Client() {
  Impl& m = *impl_;
  while (!m.active.empty()) m.remove(*m.active.begin()->second);
  m.ready.clear();
}

// Returns an id even when the request is refused; the refusal then reaches the callback through a
// later poll().
RequestId Client::send(Request request, Callback on_done) {
  Impl& m = *impl_;
  RequestId id = m.next_id++;
  auto t = std::make_unique<Transfer>();
  t->id = id;
  t->request = std::move(request);
  t->callback = std::move(on_done);
  log::debug("http #{}: {} {} ({} body bytes; headers: {})", id, method_name(t->request.method),
             loggable_url(t->request.url), t->request.body.size(), describe_headers(t->request.headers));
  // Stored before it starts, since deliver() finds the transfer in `active` by its id.
  Transfer& placed = *m.active.emplace(id, std::move(t)).first->second;
  if (std::string error = m.start(placed); !error.empty()) {
    log::warn("http #{}: {} {} not sent: {}", id, method_name(placed.request.method), loggable_url(placed.request.url),
              error);
    // Rescued before remove(), after which `placed` no longer exists.
    Callback cb = std::move(placed.callback);
    m.remove(placed);
    m.fail_later(id, std::move(cb), std::move(error));
  }
  return id;
}

void Client::transfer() {
  // The browser moves transfers on by itself; only the deadlines are the client's.
  if (!impl_->polling) impl_->expire();
}

void Client::poll() {
  Impl& m = *impl_;
  if (m.polling) return;  // a callback that polls again gets nothing new
  m.polling = true;
  // Before the delivery, so requests that have just timed out are already queued for it.
  m.expire();
  delivery::deliver_ready(m.ready, m.next_sequence);
  m.polling = false;
}

// The callback of a cancelled request is dropped uncalled. False means the id is unknown or no
// longer waiting.
bool Client::cancel(RequestId id) {
  Impl& m = *impl_;
  if (auto it = m.active.find(id); it != m.active.end()) {
    log::debug("http #{}: cancelled", id);
    m.remove(*it->second);
    return true;
  }
  // Not under way, but its outcome may still be queued for the next poll().
  auto it = std::find_if(m.ready.begin(), m.ready.end(), [&](const Ready& r) { return r.id == id; });
  if (it == m.ready.end()) return false;
  m.ready.erase(it);
  return true;
}

void Client::cancel_all() {
  Impl& m = *impl_;
  if (!m.active.empty()) log::info("http: cancelling {} requests under way", m.active.size());
  while (!m.active.empty()) m.remove(*m.active.begin()->second);
  m.ready.clear();
}

// Also counts outcomes not yet delivered: two under way and one queued give 3 here and 2 from
// in_flight().
std::size_t Client::pending() const { return impl_->active.size() + impl_->ready.size(); }
std::size_t Client::in_flight() const { return impl_->active.size(); }

// An empty clock goes back to the steady clock. Deadlines already set keep their values, so change
// it before sending.
void Client::set_clock(Clock clock) { impl_->clock = std::move(clock); }

Client& client() {
  static Client instance;
  return instance;
}

}  // namespace engine::http
