#pragma once
// The house-ad creatives in the data folder's ads/ folder: manifest.json names each creative's
// kind, picture, click address and weight; the pictures are PNG files beside it. Entries or
// pictures that fail the checks are left out with a log line; a manifest that cannot be read at
// all serves no creative. The folder is read again whenever the manifest changes.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace server {

inline constexpr const char* kAdsManifestFile = "manifest.json";
inline constexpr std::size_t kMaxAdPictureBytes = 4u << 20;
inline constexpr int kMaxAdPictureSide = 4096;

struct AdCreative {
  std::string id;       // letters, digits, "_" and "-", at most 64
  std::string kind;     // "banner", "interstitial" or "rewarded"
  std::string picture;  // file name in the ads folder, ".png"
  std::string url;      // http:// or https:// address a click opens
  int weight = 1;       // 1 .. 1,000,000: chance relative to the others of its kind
  bool enabled = true;  // "enabled": false keeps it listed but never served
  int width = 0, height = 0;
  std::shared_ptr<const std::string> png;  // the picture's bytes
};

// One entry of the manifest, checked: an error text, or the creative without its picture.
struct ManifestEntry {
  std::optional<AdCreative> creative;
  std::string error;
};
std::vector<ManifestEntry> parse_ads_manifest(const std::string& text, std::string* error);

// Width and height of a PNG, or an error text when it is not a whole PNG of an accepted size.
struct PictureCheck {
  int width = 0, height = 0;
  std::string error;
};
PictureCheck check_ad_picture(const std::string& bytes);

class AdsCatalog {
 public:
  explicit AdsCatalog(std::filesystem::path folder);

  // The usable creatives (in manifest order), re-read if the manifest changed.
  std::vector<AdCreative> creatives();
  std::optional<AdCreative> find(const std::string& id);
  // The picture of a usable creative, by its file name.
  std::shared_ptr<const std::string> picture(const std::string& file);
  const std::filesystem::path& folder() const { return folder_; }
  // Reads the manifest and every picture again now, changed or not (a picture replaced under
  // the same name leaves the manifest as it was).
  void reload();

 private:
  void refresh_locked();

  std::filesystem::path folder_;
  std::mutex mutex_;
  std::optional<std::filesystem::file_time_type> seen_time_;
  std::uintmax_t seen_size_ = 0;
  bool seen_missing_ = false;
  std::vector<AdCreative> creatives_;
};

// Writes the default creatives (pictures drawn here, no outside files) and their manifest into
// `folder` unless it exists already. Returns false (with a log line) when it could not.
bool write_default_ads(const std::filesystem::path& folder);

}  // namespace server
