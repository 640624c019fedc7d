#include "src/online/ncmb_client.h"

#include <memory>
#include <utility>

#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/platform/http.h"
#include "src/online/online_bongaro_record.h"
#include "src/online/online_session.h"
#include "src/state/key.h"

namespace bongaro {
namespace {

// Shared by the routine and the HTTP callback, so an answer arriving for a stopped routine could
// only ever reach this, never the routine's freed frame.
struct Pending {
  engine::http::RequestId id = 0;
  bool done = false;
  engine::http::Response response;
};

// Lives in the routine's frame: when the frame is destroyed before the answer (the routine was
// stopped, or its object went away), the request is dropped and its callback never runs.
struct DropUnanswered {
  explicit DropUnanswered(std::shared_ptr<Pending> p) : pending(std::move(p)) {}
  DropUnanswered(const DropUnanswered&) = delete;
  DropUnanswered& operator=(const DropUnanswered&) = delete;
  ~DropUnanswered() {
    if (pending && !pending->done) engine::http::cancel(pending->id);
  }
  std::shared_ptr<Pending> pending;
};

engine::http::Method method_of(RequestType type) {
  switch (type) {
    case RequestType::POST: return engine::http::Method::Post;
    case RequestType::PUT: return engine::http::Method::Put;
    case RequestType::GET: break;
  }
  return engine::http::Method::Get;
}

struct Call {
  bool write = false;
  bool sign_up = false;  // carries a credential both ways: not logged
  RequestType type = RequestType::GET;
  std::string id;
  std::string class_name;
  std::string body;
  int limit = 0;
  int skip = 0;
  std::string order;
  std::string where;
  bool parse = false;  // the answer goes to a ParsedAction
};

engine::Routine run_request(NCMBSettings settings, Call call, NCMBTest::ErrorAction error,
                            NCMBTest::TextAction action, NCMBTest::ParsedAction parsed = nullptr) {
  const std::string timestamp = ncmb::timestamp_text(engine::utc_now());
  if (settings.sessionToken.empty()) settings.sessionToken = online::load_session_token(settings).value_or("");
  ncmb::BuildResult built =
      call.sign_up ? ncmb::build_sign_up(settings, call.id, timestamp)
      : call.write ? ncmb::build_write(settings, call.type, call.id, call.class_name, std::move(call.body), timestamp)
                   : ncmb::build_read(settings, call.id, call.class_name, call.limit, call.skip, call.order,
                                      call.where, timestamp);
  if (!built.request) {
    engine::log::warn("{}", built.error);
    if (error) error();
    co_yield false;
    co_return;
  }
  ncmb::PreparedRequest& prepared = *built.request;
  // The signature is not logged: the body is not signed, so a logged signature would let a reader
  // of the log send any body to the same address until the timestamp expires.
  engine::log::info("{}", prepared.url);
  engine::log::info("{}", call.sign_up ? std::string() : prepared.body);
  engine::log::info("{}", prepared.timestamp);

  engine::http::Request request;
  request.method = method_of(prepared.type);
  request.url = std::move(prepared.url);
  request.headers = std::move(prepared.headers);
  request.body = std::move(prepared.body);
  request.timeout_seconds = settings.timeoutSeconds;
  const bool read = !call.write && !call.sign_up;
  request.max_response_bytes = read ? ncmb::kMaxReadAnswerBytes : ncmb::kMaxWriteAnswerBytes;
  if (call.parse) {
    request.parse_json = true;
    request.max_json_depth = ncmb::kMaxAnswerDepth;
    request.max_json_values = ncmb::kMaxReadAnswerValues;
  }
  if (!settings.caFile.empty()) request.ca_file = settings.caFile;

  auto pending = std::make_shared<Pending>();
  DropUnanswered guard(pending);
  pending->id = engine::http::send(std::move(request), [weak = std::weak_ptr<Pending>(pending)](
                                                           const engine::http::Response& response) {
    if (auto p = weak.lock()) {
      p->response = response;
      p->done = true;
    }
  });
  // A named awaitable: GCC 12 mishandles the lifetime of temporaries inside a co_await expression.
  engine::WaitCondition answered = engine::wait_until([pending] { return pending->done; });
  co_await answered;

  const engine::http::Response& response = pending->response;
  // Only the beginning of an answer: one near the size bound would otherwise write megabytes.
  if (!response.ok) {
    engine::log::warn("{}", response.error);
    if (!response.body.empty()) engine::log::warn("{}", engine::log::excerpt(response.body));
    const bool own_record = !call.id.empty() && call.class_name == online::kUserClass && call.id == Key::userid();
    if (!call.sign_up && online::answer_disowns_player(response.body, !settings.sessionToken.empty(), own_record))
      online::note_player_disowned();
    if (error) error();
    co_yield false;
    co_return;
  }
  if (!call.sign_up) engine::log::info("{}", engine::log::excerpt(response.body));
  if (call.parse) {
    if (parsed) parsed(response.json.get(), response.json_error);
  } else if (action) {
    action(response.body);
  }
  co_yield true;
}

}  // namespace

engine::Routine NCMBTest::SetData(RequestType type, std::string id, std::string className, nlohmann::ordered_json obj,
                                  ErrorAction error, TextAction action) const {
  Call call;
  call.write = true;
  call.type = type;
  call.id = std::move(id);
  call.class_name = std::move(className);
  // Invalid UTF-8 in a text member (a name typed on a device) is replaced rather than failing every
  // later upload of the record.
  call.body = obj.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  return run_request(settings, std::move(call), std::move(error), std::move(action));
}

namespace {
// The call of a read: one object by id, or a query of the class.
Call read_call(std::string id, std::string className, int limit, int skip, std::string order, std::string where) {
  Call call;
  call.id = std::move(id);
  call.class_name = std::move(className);
  call.limit = limit;
  call.skip = skip;
  call.order = std::move(order);
  call.where = std::move(where);
  return call;
}
}  // namespace

engine::Routine NCMBTest::GetData(std::string id, std::string className, int limit, int skip, std::string order,
                                  ErrorAction error, TextAction action, std::string where) const {
  Call call = read_call(std::move(id), std::move(className), limit, skip, std::move(order), std::move(where));
  return run_request(settings, std::move(call), std::move(error), std::move(action));
}

engine::Routine NCMBTest::GetParsed(std::string id, std::string className, int limit, int skip, std::string order,
                                    ErrorAction error, ParsedAction action, std::string where) const {
  Call call = read_call(std::move(id), std::move(className), limit, skip, std::move(order), std::move(where));
  call.parse = true;
  return run_request(settings, std::move(call), std::move(error), nullptr, std::move(action));
}

engine::Routine NCMBTest::SignUp(std::string anonymousId, ErrorAction error, TextAction action) const {
  Call call;
  call.sign_up = true;
  call.id = std::move(anonymousId);
  return run_request(settings, std::move(call), std::move(error), std::move(action));
}

std::string NCMBTest::Signature(std::string_view method, std::string_view endpoint, std::string_view queryString,
                                std::string_view timestamp) const {
  return ncmb::signature(settings, method, endpoint, queryString, timestamp);
}

std::string NCMBTest::SignatureString(std::string_view method, std::string_view endpoint,
                                      std::string_view queryString, std::string_view timestamp) const {
  return ncmb::signature_string(settings, method, endpoint, queryString, timestamp);
}

std::string NCMBTest::ParamString(std::string_view timestamp) const { return ncmb::param_string(settings, timestamp); }

std::string NCMBTest::Endpoint(std::string_view path) const { return ncmb::endpoint(settings, path); }

}  // namespace bongaro
