#pragma once
// An ads SDK and a consent platform whose outcomes a test (or a headless script) sets call by call:
// which loads fill and which fail, what a show does (present, earn, close, fail), what the consent
// update and the form answer. Every callback is posted to the main thread like a real SDK's.
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/platform/ads_sdk.h"
#include "engine/platform/consent.h"

namespace engine::ads {

enum class AdKind { banner, interstitial, rewarded };
const char* ad_kind_name(AdKind kind);

class ScriptedAdSdk final : public Sdk, public std::enable_shared_from_this<ScriptedAdSdk> {
 public:
  // The answer to one load; an error text makes it fail.
  struct LoadOutcome {
    AdError error;
    std::string response_info = "scripted";
  };
  // What one show does. An error fails the presentation; otherwise the ad opens, pays, earns (for
  // a rewarded ad, when `earn`) and closes unless `stay_open` (then close_shown() ends it).
  struct ShowOutcome {
    AdError error;
    bool earn = true;
    Reward reward{"coins", 10};
    std::int64_t paid_value = 1000;
    std::string currency = "JPY";
    bool stay_open = false;
  };

  // Outcomes are used in order; a load with none queued stays pending until one is queued.
  void queue_load(AdKind kind, LoadOutcome outcome);
  void fill(AdKind kind, int times = 1);
  void fail(AdKind kind, const std::string& error, int times = 1);
  // Show outcomes are used in order; with none queued a show presents, earns and closes.
  void queue_show(ShowOutcome outcome);

  // Every unit id asked for, per kind, in order (banners: one entry per load).
  const std::vector<std::string>& requests(AdKind kind) const;
  std::size_t total_requests() const;
  std::size_t pending_loads(AdKind kind) const;

  // Initialisation: the adapters reported, and whether it answers at once (else on finish_init()).
  AdapterStatusMap adapters{{"house", {AdapterState::ready, "scripted"}}, {"other", {AdapterState::not_ready, ""}}};
  bool answer_init = true;
  void finish_init();
  int init_calls() const { return init_calls_; }

  // Full-screen ads shown so far, and the one on screen (stay_open), which close_shown() closes.
  int shows() const { return shows_; }
  bool full_screen_open() const { return static_cast<bool>(open_); }
  void close_shown();
  // Makes every ad loaded so far unable to show (expired).
  void expire_all();

  // The banner last created: shown/hidden as the controller asks; click_banner() clicks it.
  bool banner_visible() const;
  bool banner_exists() const;
  void click_banner();
  float banner_height = 150;

  float volume = -1;
  bool pause_app_under_full_screen = false;

  // Sdk
  void initialize(std::function<void(const AdapterStatusMap&)> on_done) override;
  std::shared_ptr<BannerView> create_banner(const std::string& unit_id, BannerPosition position) override;
  void load_interstitial(const std::string& unit_id, const AdRequest& request,
                         LoadCallback<InterstitialAd> on_done) override;
  void load_rewarded(const std::string& unit_id, const AdRequest& request, LoadCallback<RewardedAd> on_done) override;
  void set_volume(float v) override { volume = v; }
  void set_pause_app_under_full_screen(bool on) override { pause_app_under_full_screen = on; }

  class Banner;
  class Interstitial;
  class Rewarded;

 private:
  struct PendingLoad {
    AdKind kind;
    std::function<void(const LoadOutcome&)> answer;
  };
  void request_load(AdKind kind, std::function<void(const LoadOutcome&)> answer);
  void resolve_pending();
  ShowOutcome next_show();
  void present(const std::shared_ptr<FullScreenAd>& ad, std::function<void(const Reward&)> on_earned);

  std::deque<LoadOutcome> outcomes_[3];
  std::deque<PendingLoad> pending_;
  std::vector<std::string> requests_[3];
  std::deque<ShowOutcome> shows_queue_;
  std::vector<std::weak_ptr<FullScreenAd>> loaded_;
  std::weak_ptr<Banner> banner_;
  std::shared_ptr<FullScreenAd> open_;
  std::function<void()> on_open_closed_;
  std::function<void(const AdapterStatusMap&)> init_done_;
  int init_calls_ = 0;
  int shows_ = 0;
};

class ScriptedConsent final : public ConsentPlatform {
 public:
  // What update() leaves behind (status and form availability) and whether it reports an error.
  ConsentStatus status_after_update = ConsentStatus::not_required;
  bool form_available_after_update = false;
  ConsentError update_error;
  ConsentError load_error;
  ConsentError show_error;

  int updates() const { return updates_; }
  int forms_loaded() const { return forms_loaded_; }
  int forms_shown() const { return forms_shown_; }
  bool form_open() const { return static_cast<bool>(dismiss_); }
  // The person answers the open form: the status becomes `status`, then the form is dismissed.
  void answer(ConsentStatus status);
  void set_status(ConsentStatus s) { status_ = s; }

  void update(const ConsentRequestParameters& parameters, std::function<void(ConsentError)> on_done) override;
  ConsentStatus status() const override { return status_; }
  bool form_available() const override { return form_available_; }
  void load_form(std::function<void(std::shared_ptr<ConsentForm>, ConsentError)> on_done) override;

  ConsentRequestParameters last_parameters;

 private:
  class Form;
  ConsentStatus status_ = ConsentStatus::unknown;
  bool form_available_ = false;
  std::function<void(ConsentError)> dismiss_;
  int updates_ = 0;
  int forms_loaded_ = 0;
  int forms_shown_ = 0;
};

}  // namespace engine::ads
