/*
 * Downloads a text file into a shared VersionFetch and cuts such text into lines. The routine
 * sends a GET, then waits until the HTTP callback sets done; the same callback fills ok and either
 * text or error. Callers read those fields after the routine has ended.
 */
#include "src/game/version_file.h"

#include "engine/platform/http.h"
#include "src/game/game_settings.h"

namespace bongaro {

std::vector<std::string> split_version_lines(const std::string& text) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  // "a\nb\n" gives "a", "b" and "": after the last line feed start equals the text's length, which
  // substr still accepts. Empty text gives one empty piece.
  while (true) {
    std::size_t lf = text.find('\n', start);
    if (lf == std::string::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, lf - start));
    start = lf + 1;
  }
}

namespace {

// Cancels the request when the routine's frame goes away before the answer.
struct PendingRequest {
  engine::http::RequestId id = 0;
  std::shared_ptr<VersionFetch> state;
  ~PendingRequest() {
    // Id 0 means send has not returned an id yet, and done means the answer has arrived; neither
    // leaves a request to cancel.
    if (id != 0 && state && !state->done) engine::http::cancel(id);
  }
};

}  // namespace

engine::Routine fetch_version_file(std::shared_ptr<VersionFetch> into, double timeout_seconds) {
  const GameSettings& settings = game_settings();
  const std::string& host = settings.version_host;
  if (host.empty()) {
    // ok keeps its default false, so callers take their error branch.
    into->done = true;
    into->error = "no version host is configured";
    co_return;
  }
  engine::http::Request request;
  request.method = engine::http::Method::Get;
  request.url = settings.version_scheme + "://" + host + kVersionFilePath;
  if (!settings.version_ca_file.empty()) request.ca_file = settings.version_ca_file;
  request.timeout_seconds = timeout_seconds;
  // No version file means no version is blocked: the usual case.
  request.expected_statuses = {404};
  PendingRequest pending{0, into};
  // The callback must not keep the result alive: once its owners are gone, lock gives null and the
  // answer is dropped.
  std::weak_ptr<VersionFetch> weak = into;
  pending.id = engine::http::send(std::move(request), [weak](const engine::http::Response& r) {
    auto state = weak.lock();
    if (!state) return;
    state->done = true;
    state->ok = r.ok;
    if (r.ok)
      state->text = r.body;
    else
      state->error = r.error;
  });
  std::shared_ptr<VersionFetch> state = into;
  // A named awaiter: g++ 12 destroys a capturing temporary inside co_await twice.
  auto answered = engine::wait_until([state] { return state->done; });
  co_await answered;
}

}  // namespace bongaro
