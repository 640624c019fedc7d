#pragma once
// The mobile-advertising interface the game's ad controller is written against: initialisation with
// mediation adapters, a banner view, interstitial and rewarded ads. Every callback is delivered on
// the main thread from the frame loop (through post_to_main), never inside the call that caused it.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine::ads {

// An ad request: keywords and extras (the game sends empty ones).
struct AdRequest {
  std::vector<std::string> keywords;
  std::map<std::string, std::string> extras;
  std::string text() const;
};

enum class AdapterState { not_ready, ready };
struct AdapterStatus {
  AdapterState state = AdapterState::not_ready;
  std::string description;
};
using AdapterStatusMap = std::map<std::string, AdapterStatus>;

// An error text of a load or a presentation; nullopt is no error.
using AdError = std::optional<std::string>;

enum class BannerPosition { bottom };

class BannerView {
 public:
  virtual ~BannerView() = default;
  virtual void load(const AdRequest& request) = 0;
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual void destroy() = 0;
  // The height of the banner's size on this screen, in pixels, whether or not an ad has loaded
  // into it.
  virtual float height_in_pixels() const = 0;

  std::function<void()> on_loaded;
  std::function<void(const std::string& error)> on_load_failed;
  std::function<void()> on_clicked;
  std::function<void()> on_full_screen_opened;
  std::function<void()> on_full_screen_closed;
};

// What interstitial and rewarded ads have in common.
class FullScreenAd {
 public:
  virtual ~FullScreenAd() = default;
  // False once shown, destroyed or expired.
  virtual bool can_show() const = 0;
  virtual void destroy() = 0;
  virtual std::string response_info() const = 0;

  std::function<void()> on_opened;
  std::function<void()> on_closed;
  std::function<void(const std::string& error)> on_failed_to_present;
  std::function<void(std::int64_t value, const std::string& currency)> on_paid;
};

class InterstitialAd : public FullScreenAd {
 public:
  virtual void show() = 0;
};

struct Reward {
  std::string type;
  double amount = 0;
};

class RewardedAd : public FullScreenAd {
 public:
  virtual void show(std::function<void(const Reward&)> on_earned) = 0;
};

template <class Ad>
using LoadCallback = std::function<void(std::shared_ptr<Ad> ad, AdError error)>;

class Sdk {
 public:
  virtual ~Sdk() = default;
  virtual void initialize(std::function<void(const AdapterStatusMap&)> on_done) = 0;
  virtual std::shared_ptr<BannerView> create_banner(const std::string& unit_id, BannerPosition position) = 0;
  virtual void load_interstitial(const std::string& unit_id, const AdRequest& request,
                                 LoadCallback<InterstitialAd> on_done) = 0;
  virtual void load_rewarded(const std::string& unit_id, const AdRequest& request,
                             LoadCallback<RewardedAd> on_done) = 0;
  // 0 silent .. 1 full, for the sound of ads.
  virtual void set_volume(float volume) = 0;
  // Pause the app while a full-screen ad covers it (only some platforms honour it).
  virtual void set_pause_app_under_full_screen(bool on) = 0;
};

// The SDK the game uses; set by the application (or a test). Without one every load fails.
Sdk& sdk();
void set_sdk(std::shared_ptr<Sdk> sdk);

}  // namespace engine::ads
