#pragma once
// The house-ad network's share of the REST interface, under /bongaro/ads/:
//   GET  manifest.json         the usable creatives (id, kind, picture path, url, weight, size)
//   GET  pictures/FILE         a usable creative's PNG
//   POST events                {"creative": ID, "event": "impression"|"click"|"reward"}, signed
//                              like every data-store request; counted per creative and UTC day
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "server/ads/ads_catalog.h"
#include "server/ads/ads_stats.h"
#include "server/api/api.h"

namespace server {

inline constexpr const char* kAdsPathPrefix = "/bongaro/ads/";

// The ads folder of a data folder.
std::filesystem::path ads_folder(const std::filesystem::path& data_dir);

class AdsApi {
 public:
  // Writes the default creatives when the folder does not exist yet. Throws when the counts file
  // cannot be opened.
  AdsApi(std::filesystem::path folder, std::function<Clock::time_point()> clock);

  // `authenticate` throws ApiError for a request that is not signed properly.
  ApiResponse handle(const ApiRequest& request, std::string_view raw_path, const std::function<void()>& authenticate);
  void reload() { catalog_->reload(); }

 private:
  ApiResponse manifest() ;
  ApiResponse picture(std::string_view file);
  ApiResponse event(const ApiRequest& request);

  std::unique_ptr<AdsCatalog> catalog_;  // made once the default creatives are written
  std::unique_ptr<AdStats> stats_;
  std::function<Clock::time_point()> clock_;
};

}  // namespace server
