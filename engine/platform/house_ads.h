#pragma once
// The desktop's ads SDK: house ads from the game's own backend. A load reads the backend's
// manifest (/bongaro/ads/manifest.json), picks a creative of the asked kind by weight and fetches
// its PNG, over the same HTTPS as everything else and without ever blocking a frame. A shown ad
// is described by banner() and full_screen() for the game to draw over everything; the game
// passes clicks and closes back. Impressions, clicks and earned rewards are reported to the
// backend in signed requests.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/random.h"
#include "engine/platform/ads_sdk.h"
#include "engine/platform/http.h"

namespace engine::ads {

struct HouseAdSettings {
  // "https://host[:port]" of the backend; empty: every load fails ("no ad backend").
  std::string base_url;
  std::optional<std::filesystem::path> ca_file;
  // Adds the backend's signature headers to a POST of `body` to the URL `request.url`; false
  // when it cannot sign (the event is then not sent).
  std::function<bool(http::Request& request)> sign;
  double timeout_seconds = 10;
  // The banner's height in screen pixels, as the game draws it.
  std::function<float()> banner_height_pixels;
  // Seconds before the close button of an interstitial appears, and a rewarded ad's countdown.
  float interstitial_close_after = 3;
  float rewarded_seconds = 15;
};

struct HousePicture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;  // straight alpha, rows top to bottom
};

struct HouseCreative {
  std::string id, kind, url;
  std::shared_ptr<const HousePicture> picture;
  std::uint64_t serial = 0;  // changes with every creative loaded, so drawings know to refresh
};

// Checks a PNG and decodes it: the picture, or an error text.
struct DecodedPicture {
  std::shared_ptr<const HousePicture> picture;
  std::string error;
};
DecodedPicture decode_house_picture(const std::string& png);

// The manifest's creatives of `kind`; an error text when the answer is not a manifest.
struct HouseManifestEntry {
  std::string id, kind, picture, url;
  int weight = 1;
};
std::vector<HouseManifestEntry> parse_house_manifest(const std::string& json, const std::string& kind,
                                                     std::string* error);

class HouseAdNetwork final : public Sdk, public std::enable_shared_from_this<HouseAdNetwork> {
 public:
  explicit HouseAdNetwork(HouseAdSettings settings);
  ~HouseAdNetwork() override;

  struct BannerState {
    HouseCreative creative;
  };
  struct FullScreenState {
    bool rewarded = false;
    HouseCreative creative;
    float shown_seconds = 0;
    bool can_close = false;
    bool earned = false;
    // Rewarded ads: whole seconds left before the reward, for the countdown.
    int seconds_left() const;
    float total_seconds = 0;
  };
  // The banner on screen, the full-screen ad on screen; null when none.
  const BannerState* banner() const;
  const FullScreenState* full_screen() const;

  // Game time passing while an ad is on screen (the game's overlay calls it every frame).
  void advance(float seconds);
  void click_banner();
  void click_full_screen();
  // Closes the full-screen ad (a rewarded one before its end earns nothing).
  void close_full_screen();

  // Sdk
  void initialize(std::function<void(const AdapterStatusMap&)> on_done) override;
  std::shared_ptr<BannerView> create_banner(const std::string& unit_id, BannerPosition position) override;
  void load_interstitial(const std::string& unit_id, const AdRequest& request,
                         LoadCallback<InterstitialAd> on_done) override;
  void load_rewarded(const std::string& unit_id, const AdRequest& request, LoadCallback<RewardedAd> on_done) override;
  void set_volume(float volume) override { volume_ = volume; }
  void set_pause_app_under_full_screen(bool on) override { pause_under_full_screen_ = on; }

  class Banner;
  class Interstitial;
  class Rewarded;

 private:
  using CreativeCallback = std::function<void(std::optional<HouseCreative>, std::string error)>;
  void load_creative(const std::string& kind, CreativeCallback done);
  void fetch_picture(const HouseManifestEntry& entry, CreativeCallback done);
  void report(const std::string& creative, const std::string& event);
  http::Request get(const std::string& path) const;
  // Puts a loaded ad on screen; false when another one is there already.
  bool present(std::shared_ptr<FullScreenAd> ad, const HouseCreative& creative, bool rewarded,
               std::function<void(const Reward&)> on_earned);
  void prune_decoders();

  HouseAdSettings settings_;
  Random random_{0x4a0d5eedULL};
  std::uint64_t serial_ = 0;
  std::map<std::string, std::shared_ptr<const HousePicture>> pictures_;  // by path, as fetched
  std::weak_ptr<Banner> banner_;
  std::shared_ptr<FullScreenAd> shown_;
  std::function<void(const Reward&)> on_earned_;
  std::optional<FullScreenState> full_screen_;
  struct Decoder {
    std::shared_ptr<std::atomic<bool>> finished;
    std::jthread thread;
  };
  std::vector<Decoder> decoders_;
  float volume_ = 1;
  bool pause_under_full_screen_ = false;
};

}  // namespace engine::ads
