#pragma once
// NCMBTest: the game's client for the mobile backend's data store. Each call returns a routine that
// sends one signed HTTPS request through the engine's HTTP client and, once the answer has arrived
// in a later frame, calls exactly one of its two callbacks (either may be empty). Nothing is sent
// until the routine is started; a routine stopped before its answer drops the request and calls
// neither. The routine's result is whether the request succeeded. Every request has a timeout
// and a bound on its answer's size; the log gets only the beginning of an answer.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/core/component.h"
#include "engine/core/routine.h"
#include "src/online/ncmb_request.h"

namespace bongaro {

class NCMBTest : public engine::ComponentOf<NCMBTest> {
 public:
  using ErrorAction = std::function<void()>;
  using TextAction = std::function<void(const std::string&)>;
  // The answer of a read, parsed away from the frame loop; null when it is not JSON or not one a
  // read can give (too deep, too many values), `error` saying why.
  using ParsedAction = std::function<void(const nlohmann::json* value, std::string_view error)>;

  static constexpr const char* API_PROTOCOL = ncmb::API_PROTOCOL;
  static constexpr const char* API_VERSION = ncmb::API_VERSION;
  static constexpr const char* KEY_SIGNATURE_METHOD = ncmb::KEY_SIGNATURE_METHOD;
  static constexpr const char* KEY_SIGNATURE_VERSION = ncmb::KEY_SIGNATURE_VERSION;
  static constexpr const char* KEY_APPLICATION = ncmb::KEY_APPLICATION;
  static constexpr const char* KEY_TIMESTAMP = ncmb::KEY_TIMESTAMP;
  static constexpr const char* KEY_SIGNATURE = ncmb::KEY_SIGNATURE;
  static constexpr const char* KEY_CONTENT_TYPE = ncmb::KEY_CONTENT_TYPE;
  static constexpr const char* VAL_SIGNATURE_METHOD = ncmb::VAL_SIGNATURE_METHOD;
  static constexpr const char* VAL_SIGNATURE_VERSION = ncmb::VAL_SIGNATURE_VERSION;
  static constexpr const char* VAL_CONTENT_TYPE = ncmb::VAL_CONTENT_TYPE;

  // Keys, API host and CA file; set by the scene or the app. A call takes a copy of them, with
  // the player's stored session token when the settings carry none.
  NCMBSettings settings;

  // A write: POST creates an object of `className`, PUT updates its object `id`. `obj` becomes the
  // body as compact JSON, members in the order they were added. On success `action` gets the
  // answer text; on any failure `error` is called. Another type is refused through `error`.
  engine::Routine SetData(RequestType type, std::string id, std::string className, nlohmann::ordered_json obj,
                          ErrorAction error, TextAction action) const;

  // A read: the class (empty `id`) or its object `id`, always with the query parameters. `limit` 0
  // sends no limit; `order` is the sort key text ("-totalScore"), `where` a JSON condition ("{}").
  engine::Routine GetData(std::string id, std::string className, int limit, int skip, std::string order,
                          ErrorAction error, TextAction action, std::string where) const;
  // The same read, its answer handed over parsed: the parse runs off the frame loop, so even the
  // largest answer costs no frame. An answer longer than any a read can give is a failure.
  engine::Routine GetParsed(std::string id, std::string className, int limit, int skip, std::string order,
                            ErrorAction error, ParsedAction action, std::string where) const;

  // The sign-up of an anonymous user with the given id (POST to "users"). Neither the id nor the
  // answer, which holds the session token, is logged.
  engine::Routine SignUp(std::string anonymousId, ErrorAction error, TextAction action) const;

  // The signing steps, on this client's settings.
  std::string Signature(std::string_view method, std::string_view endpoint, std::string_view queryString,
                        std::string_view timestamp) const;
  std::string SignatureString(std::string_view method, std::string_view endpoint, std::string_view queryString,
                              std::string_view timestamp) const;
  std::string ParamString(std::string_view timestamp) const;
  std::string Endpoint(std::string_view path) const;
};

}  // namespace bongaro
