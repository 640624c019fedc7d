/*
 * Serves the ad paths: manifest and pictures come from AdsCatalog without authentication, while an
 * event must pass the caller's authenticate callback before AdStats counts it. handle() chooses by
 * what follows the prefix, and refusals are thrown as errors for the caller to turn into
 * responses. Events are checked against the catalogue first, so only usable creatives get counted.
 */
#include "server/api/ads_api.h"

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <chrono>
#include <ctime>

#include "server/base/data_folder.h"
#include "server/base/json_input.h"

namespace server {
namespace {

// Works in UTC whatever the server's time zone: 23:59:59Z on 2023-01-01 gives "2023-01-01".
// gmtime_r fills a local struct, so concurrent calls share nothing.
std::string utc_day(Clock::time_point t) {
  const std::time_t seconds = Clock::to_time_t(t);
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &tm);
  return text;
}

}  // namespace

std::filesystem::path ads_folder(const std::filesystem::path& data_dir) { return data_dir / "ads"; }

AdsApi::AdsApi(std::filesystem::path folder, std::function<Clock::time_point()> clock)
    : clock_(std::move(clock)) {
  // Has to come first: the defaults are written only where the folder does not exist yet.
  write_default_ads(folder);
  // Owner-only like the rest of the data folder, also when an older build made it 0755.
  try {
    make_private_folder(folder);
  } catch (const std::exception& e) {
    spdlog::warn("ads: {}", e.what());
  }
  stats_ = std::make_unique<AdStats>(folder / kAdsStatsFile);
  catalog_ = std::make_unique<AdsCatalog>(folder);
}

ApiResponse AdsApi::handle(const ApiRequest& request, std::string_view raw_path,
                           const std::function<void()>& authenticate) {
  // The path must already be known to start with the prefix. "/bongaro/ads/pictures/a.png" leaves
  // "pictures/a.png".
  const std::string_view rest = raw_path.substr(std::string_view(kAdsPathPrefix).size());
  if (rest == "manifest.json") {
    if (request.method != "GET" && request.method != "HEAD") throw errors::method_not_allowed();
    return manifest();
  }
  if (rest.substr(0, 9) == "pictures/") {
    if (request.method != "GET" && request.method != "HEAD") throw errors::method_not_allowed();
    return picture(rest.substr(9));
  }
  if (rest == "events") {
    if (request.method != "POST") throw errors::method_not_allowed();
    // Runs before the body is parsed and throws to refuse.
    authenticate();
    return event(request);
  }
  throw errors::no_such_path();
}

ApiResponse AdsApi::manifest() {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& c : catalog_->creatives()) {
    // The picture "a.png" is listed as "/bongaro/ads/pictures/a.png", a path that handle() leads
    // back to picture().
    list.push_back({{"id", c.id},
                    {"kind", c.kind},
                    {"picture", std::string(kAdsPathPrefix) + "pictures/" + c.picture},
                    {"url", c.url},
                    {"weight", c.weight},
                    {"width", c.width},
                    {"height", c.height}});
  }
  ApiResponse r;
  r.body = nlohmann::json({{"creatives", list}}).dump();
  return r;
}

ApiResponse AdsApi::picture(std::string_view file) {
  // Only pictures of listed creatives are served: the name is looked up, never used as a path.
  auto png = catalog_->picture(std::string(file));
  if (!png) throw errors::no_data();
  ApiResponse r;
  r.body = *png;
  r.content_type = "image/png";
  return r;
}

ApiResponse AdsApi::event(const ApiRequest& request) {
  // Far below what data-store bodies may need, and tested before parsing.
  if (request.body.size() > 4096) throw errors::too_large();
  const nlohmann::json body = parse_json_limited(request.body);
  if (!body.is_object() || !body.contains("creative") || !body["creative"].is_string() || !body.contains("event") ||
      !body["event"].is_string())
    throw errors::bad_json("an ad event is {\"creative\": ID, \"event\": \"impression\"|\"click\"|\"reward\"}");
  const std::string creative = body["creative"].get<std::string>();
  const std::string name = body["event"].get<std::string>();
  if (!is_ad_event(name)) throw errors::bad_json("unknown ad event");
  const auto listed = catalog_->find(creative);
  if (!listed) throw errors::no_data();
  if (name == "reward" && listed->kind != "rewarded") throw errors::bad_json("only rewarded creatives earn rewards");
  // An empty clock_ means the system clock. The event name was checked above, so false here means
  // the write failed.
  if (!stats_->count(utc_day(clock_ ? clock_() : Clock::now()), creative, name)) throw errors::internal();
  ApiResponse r;
  r.status = 201;
  r.body = "{}";
  return r;
}

}  // namespace server
