#pragma once
// The house-ad creatives in the data folder's ads/ folder: manifest.json names each creative's
// kind, picture, click address and weight; the pictures are PNG files beside it. Entries or
// pictures that fail the checks are left out with a log line. A manifest that does not parse (a
// broken edit, or one read while it is being written) leaves the creatives loaded before in
// service; a removed manifest serves no creative.
//
// A thread of the catalog's own watches the manifest and reads the folder again when it
// changes, decoding every picture there; the new creatives then replace the old ones at once.
// Requests only take the creatives in service and never wait for a load.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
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

struct AdsCatalogOptions {
  // How often the reload thread looks whether the manifest changed.
  std::chrono::milliseconds poll{1000};
  // Called on the reload thread before each picture is decoded, with its file name (tests hold
  // a load there).
  std::function<void(const std::string& picture)> before_decode;
};

class AdsCatalog {
 public:
  // Loads the folder before returning, then watches it.
  explicit AdsCatalog(std::filesystem::path folder, AdsCatalogOptions options = {});
  ~AdsCatalog();
  AdsCatalog(const AdsCatalog&) = delete;
  AdsCatalog& operator=(const AdsCatalog&) = delete;

  // The usable creatives (in manifest order).
  std::vector<AdCreative> creatives() const;
  std::optional<AdCreative> find(const std::string& id) const;
  // The picture of a usable creative, by its file name.
  std::shared_ptr<const std::string> picture(const std::string& file) const;
  const std::filesystem::path& folder() const { return folder_; }
  // Reads the manifest and every picture again now, changed or not (a picture replaced under
  // the same name leaves the manifest as it was); returns when the result is in service.
  void reload();
  // Reads the folder again if the manifest changed since it was last read, as the reload thread
  // does every poll; returns when that is done.
  void catch_up();

 private:
  using Creatives = std::vector<AdCreative>;
  struct Stamp {
    std::filesystem::file_time_type time;
    std::uintmax_t size = 0;
    bool operator==(const Stamp&) const = default;
  };
  struct DecodedPicture {
    Stamp stamp;
    int width = 0, height = 0;
    std::shared_ptr<const std::string> png;
  };

  std::shared_ptr<const Creatives> current() const;
  void pass(bool forced);  // on the reload thread (or the constructor's, before it starts)
  static std::optional<Stamp> stamp_of(const std::filesystem::path& file);
  void serve_none(const std::filesystem::path& manifest);
  // Gives c its picture, decoded (or kept from the last load); false, logged, when it has none.
  bool with_picture(AdCreative& c, std::map<std::string, DecodedPicture>& decoded, bool forced);
  void serve(std::shared_ptr<const Creatives> fresh);
  void run();
  void request_and_wait(bool forced);

  const std::filesystem::path folder_;
  const AdsCatalogOptions options_;

  mutable std::mutex current_mutex_;  // held only to copy or replace the pointer
  std::shared_ptr<const Creatives> current_;

  // The reload thread's own state.
  std::optional<Stamp> loaded_;         // the manifest in service
  std::optional<Stamp> suspect_;        // refused once, logged if it is still so at the next pass
  std::optional<Stamp> refused_;        // the last manifest refused and logged
  bool missing_logged_ = false;
  std::map<std::string, DecodedPicture> decoded_;  // by file name, from the last load

  std::mutex request_mutex_;
  std::condition_variable request_cv_;
  std::uint64_t requested_ = 0, done_ = 0;
  bool forced_ = false, stopping_ = false;
  std::thread thread_;  // last: started once everything above exists
};

// Writes the default creatives (pictures drawn here, no outside files) and their manifest into
// `folder` unless it exists already. Returns false (with a log line) when it could not.
bool write_default_ads(const std::filesystem::path& folder);

}  // namespace server
