/*
 * Holds the ad SDK in use and a default that has no ads to offer. The default still answers
 * initialisation and each load through post_to_main, so callers see the same delayed callbacks as
 * the interface promises. set_sdk() swaps the shared pointer behind sdk().
 */
#include "engine/platform/ads_sdk.h"

#include "engine/platform/main_thread.h"

namespace engine::ads {
namespace {

// Until the application sets one: initialises with no adapters and fills nothing.
class NoAds final : public Sdk {
 public:
  void initialize(std::function<void(const AdapterStatusMap&)> on_done) override {
    // The callback is captured by copy because the parameter is gone by the time the posted
    // function runs.
    platform::post_to_main([on_done] {
      if (on_done) on_done({});
    });
  }
  std::shared_ptr<BannerView> create_banner(const std::string&, BannerPosition) override {
    return std::make_shared<NoBanner>();
  }
  void load_interstitial(const std::string&, const AdRequest&, LoadCallback<InterstitialAd> on_done) override {
    platform::post_to_main([on_done] {
      if (on_done) on_done(nullptr, "no ads on this platform");
    });
  }
  void load_rewarded(const std::string&, const AdRequest&, LoadCallback<RewardedAd> on_done) override {
    platform::post_to_main([on_done] {
      if (on_done) on_done(nullptr, "no ads on this platform");
    });
  }
  void set_volume(float) override {}
  void set_pause_app_under_full_screen(bool) override {}

 private:
  class NoBanner final : public BannerView {
   public:
    void load(const AdRequest&) override {
      // The banner may be deleted before the posted function runs. The lock then fails and `this`
      // is not touched. on_load_failed is read only at that point, so it may be assigned after
      // load().
      std::weak_ptr<int> alive = alive_;
      platform::post_to_main([this, alive] {
        if (alive.lock() && on_load_failed) on_load_failed("no ads on this platform");
      });
    }
    void show() override {}
    void hide() override {}
    void destroy() override {}
    float height_in_pixels() const override { return 0; }

   private:
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  };
};

std::shared_ptr<Sdk>& current() {
  static std::shared_ptr<Sdk> s = std::make_shared<NoAds>();
  return s;
}

}  // namespace

std::string AdRequest::text() const {
  std::string out = "AdRequest{keywords=[";
  // Keywords a and b with extra k = v give AdRequest{keywords=[a,b], extras={k=v}}. Extras come
  // out in key order because they sit in a map.
  for (std::size_t i = 0; i < keywords.size(); ++i) out += (i ? "," : "") + keywords[i];
  out += "], extras={";
  bool first = true;
  for (const auto& [k, v] : extras) {
    out += (first ? "" : ",") + k + "=" + v;
    first = false;
  }
  return out + "}}";
}

Sdk& sdk() { return *current(); }
// Null brings the default back. A reference obtained from sdk() earlier does not keep the old SDK
// alive.
void set_sdk(std::shared_ptr<Sdk> s) { current() = s ? std::move(s) : std::make_shared<NoAds>(); }

}  // namespace engine::ads
