/*
 * Plays an ad network and a consent platform from outcomes queued in advance. A load waits in
 * pending_ until an outcome of its kind is queued, and its answer is then posted to the main
 * thread; a show takes the next show outcome and posts the ad's callbacks in order. Ads and
 * pending answers refer to the SDK weakly, so it has to be owned by a shared_ptr or their calls do
 * nothing. The consent half works from settable fields and holds an open form's callback until
 * answer() is called.
 */
#include "engine/platform/scripted_ads.h"

#include "engine/platform/main_thread.h"

namespace engine::ads {
namespace {

// Index into the per-kind arrays, which have three elements; a new AdKind needs them enlarged, and
// total_requests() extended.
int slot(AdKind kind) { return static_cast<int>(kind); }

}  // namespace

const char* ad_kind_name(AdKind kind) {
  switch (kind) {
    case AdKind::banner: return "banner";
    case AdKind::interstitial: return "interstitial";
    case AdKind::rewarded: return "rewarded";
  }
  return "?";
}

// Showing and loading are independent, in either order: the banner counts as visible once both
// have happened. Destroying it is final, since show() and load() then have no effect.
class ScriptedAdSdk::Banner final : public BannerView, public std::enable_shared_from_this<Banner> {
 public:
  Banner(std::weak_ptr<ScriptedAdSdk> sdk, std::string unit) : sdk_(std::move(sdk)), unit_(std::move(unit)) {}
  void load(const AdRequest&) override {
    auto owner = sdk_.lock();
    if (!owner || destroyed_) return;
    // Held weakly so that a waiting load does not keep a released banner alive; its answer still
    // uses up an outcome but reaches nobody.
    std::weak_ptr<Banner> self = shared_from_this();
    owner->requests_[slot(AdKind::banner)].push_back(unit_);
    owner->request_load(AdKind::banner, [self](const LoadOutcome& outcome) {
      auto b = self.lock();
      if (!b || b->destroyed_) return;
      if (outcome.error) {
        if (b->on_load_failed) b->on_load_failed(*outcome.error);
      } else {
        // A later failed load does not reset this, so a banner that has filled once stays visible.
        b->loaded_ = true;
        if (b->on_loaded) b->on_loaded();
      }
    });
  }
  void show() override { visible_ = !destroyed_; }
  void hide() override { visible_ = false; }
  void destroy() override {
    destroyed_ = true;
    visible_ = false;
  }
  // The standard size's height, whatever the load did (as the desktop network's banner).
  float height_in_pixels() const override {
    auto owner = sdk_.lock();
    return owner ? owner->banner_height : 0;
  }
  bool visible() const { return visible_ && loaded_; }
  bool destroyed() const { return destroyed_; }

 private:
  std::weak_ptr<ScriptedAdSdk> sdk_;
  std::string unit_;
  bool visible_ = false;
  bool loaded_ = false;
  bool destroyed_ = false;
};

// Good for one show: ready starts true and is lost on show() or destroy(), after which show()
// returns without any callback.
class ScriptedAdSdk::Interstitial final : public InterstitialAd, public std::enable_shared_from_this<Interstitial> {
 public:
  Interstitial(std::weak_ptr<ScriptedAdSdk> sdk, std::string info) : sdk_(std::move(sdk)), info_(std::move(info)) {}
  bool can_show() const override { return ready; }
  void destroy() override { ready = false; }
  std::string response_info() const override { return info_; }
  void show() override {
    auto owner = sdk_.lock();
    if (!owner || !ready) return;
    // Cleared before presenting, so the ad is spent even when the queued outcome makes the
    // presentation fail.
    ready = false;
    owner->present(shared_from_this(), nullptr);
  }
  bool ready = true;

 private:
  std::weak_ptr<ScriptedAdSdk> sdk_;
  std::string info_;
};

// Follows the same single-use rule as the interstitial, but passes on the callback that receives
// the reward.
class ScriptedAdSdk::Rewarded final : public RewardedAd, public std::enable_shared_from_this<Rewarded> {
 public:
  Rewarded(std::weak_ptr<ScriptedAdSdk> sdk, std::string info) : sdk_(std::move(sdk)), info_(std::move(info)) {}
  bool can_show() const override { return ready; }
  void destroy() override { ready = false; }
  std::string response_info() const override { return info_; }
  void show(std::function<void(const Reward&)> on_earned) override {
    auto owner = sdk_.lock();
    if (!owner || !ready) return;
    ready = false;
    owner->present(shared_from_this(), std::move(on_earned));
  }
  bool ready = true;

 private:
  std::weak_ptr<ScriptedAdSdk> sdk_;
  std::string info_;
};

void ScriptedAdSdk::queue_load(AdKind kind, LoadOutcome outcome) {
  // A load may already be waiting for this outcome, so the queue is matched again straight away.
  outcomes_[slot(kind)].push_back(std::move(outcome));
  resolve_pending();
}

void ScriptedAdSdk::fill(AdKind kind, int times) {
  for (int i = 0; i < times; ++i) queue_load(kind, {});
}

void ScriptedAdSdk::fail(AdKind kind, const std::string& error, int times) {
  // The empty braces replace the default response info with an empty string; fill() keeps the
  // default "scripted".
  for (int i = 0; i < times; ++i) queue_load(kind, {error, {}});
}

void ScriptedAdSdk::queue_show(ShowOutcome outcome) { shows_queue_.push_back(std::move(outcome)); }

const std::vector<std::string>& ScriptedAdSdk::requests(AdKind kind) const { return requests_[slot(kind)]; }

std::size_t ScriptedAdSdk::total_requests() const {
  return requests_[0].size() + requests_[1].size() + requests_[2].size();
}

std::size_t ScriptedAdSdk::pending_loads(AdKind kind) const {
  std::size_t n = 0;
  for (const auto& p : pending_) n += p.kind == kind;
  return n;
}

void ScriptedAdSdk::request_load(AdKind kind, std::function<void(const LoadOutcome&)> answer) {
  pending_.push_back({kind, std::move(answer)});
  resolve_pending();
}

// Matches waiting loads with outcomes, oldest first within each kind. Kinds do not block each
// other: with banner, rewarded, banner waiting and one rewarded outcome queued, only the middle
// load is answered.
void ScriptedAdSdk::resolve_pending() {
  for (auto it = pending_.begin(); it != pending_.end();) {
    auto& queue = outcomes_[slot(it->kind)];
    if (queue.empty()) {
      ++it;
      continue;
    }
    LoadOutcome outcome = std::move(queue.front());
    queue.pop_front();
    // Posted instead of called here, where a callback asking for another load would change
    // pending_ during the walk.
    platform::post_to_main([answer = std::move(it->answer), outcome] { answer(outcome); });
    it = pending_.erase(it);
  }
}

void ScriptedAdSdk::initialize(std::function<void(const AdapterStatusMap&)> on_done) {
  ++init_calls_;
  // Kept even when answering at once, because finish_init() is the one place that posts it; with
  // answer_init false it waits there.
  init_done_ = std::move(on_done);
  if (answer_init) finish_init();
}

void ScriptedAdSdk::finish_init() {
  if (!init_done_) return;
  // The adapter map is copied now, so a test can change it up to this call.
  platform::post_to_main([done = std::move(init_done_), map = adapters] { done(map); });
  // A moved-from std::function has an unspecified state; clearing it makes a second finish_init()
  // return early.
  init_done_ = nullptr;
}

std::shared_ptr<BannerView> ScriptedAdSdk::create_banner(const std::string& unit_id, BannerPosition) {
  auto b = std::make_shared<Banner>(weak_from_this(), unit_id);
  // The caller owns the banner; once it lets go, banner_exists() and banner_visible() turn false.
  banner_ = b;
  return b;
}

void ScriptedAdSdk::load_interstitial(const std::string& unit_id, const AdRequest&,
                                      LoadCallback<InterstitialAd> on_done) {
  // Recorded before any outcome is matched, so requests() also lists loads that are still pending
  // or fail.
  requests_[slot(AdKind::interstitial)].push_back(unit_id);
  std::weak_ptr<ScriptedAdSdk> self = weak_from_this();
  request_load(AdKind::interstitial, [self, on_done](const LoadOutcome& outcome) {
    auto owner = self.lock();
    if (!owner || !on_done) return;
    if (outcome.error) return on_done(nullptr, outcome.error);
    auto ad = std::make_shared<Interstitial>(self, outcome.response_info);
    // Remembered weakly for expire_all(), without prolonging the ad's life.
    owner->loaded_.push_back(ad);
    on_done(ad, std::nullopt);
  });
}

void ScriptedAdSdk::load_rewarded(const std::string& unit_id, const AdRequest&, LoadCallback<RewardedAd> on_done) {
  requests_[slot(AdKind::rewarded)].push_back(unit_id);
  std::weak_ptr<ScriptedAdSdk> self = weak_from_this();
  request_load(AdKind::rewarded, [self, on_done](const LoadOutcome& outcome) {
    auto owner = self.lock();
    if (!owner || !on_done) return;
    if (outcome.error) return on_done(nullptr, outcome.error);
    auto ad = std::make_shared<Rewarded>(self, outcome.response_info);
    owner->loaded_.push_back(ad);
    on_done(ad, std::nullopt);
  });
}

ScriptedAdSdk::ShowOutcome ScriptedAdSdk::next_show() {
  // A default outcome presents, earns 10 coins and closes.
  if (shows_queue_.empty()) return {};
  ShowOutcome o = std::move(shows_queue_.front());
  shows_queue_.pop_front();
  return o;
}

// Posts one show's callbacks. The lambdas hold the ad by shared_ptr, so it survives until they
// have run even if the caller drops it.
void ScriptedAdSdk::present(const std::shared_ptr<FullScreenAd>& ad, std::function<void(const Reward&)> on_earned) {
  ShowOutcome o = next_show();
  if (o.error) {
    platform::post_to_main([ad, error = *o.error] {
      if (ad->on_failed_to_present) ad->on_failed_to_present(error);
    });
    return;
  }
  // Failed presentations have returned by now and are not counted.
  ++shows_;
  platform::post_to_main([ad, o, on_earned] {
    if (ad->on_opened) ad->on_opened();
    if (ad->on_paid) ad->on_paid(o.paid_value, o.currency);
    // Interstitials pass a null on_earned, so the default earn = true gives them no reward.
    if (on_earned && o.earn) on_earned(o.reward);
  });
  auto closed = [ad] {
    if (ad->on_closed) ad->on_closed();
  };
  // Opening and closing are separate posts, so the close can be held back here until close_shown()
  // posts it.
  if (o.stay_open) {
    open_ = ad;
    on_open_closed_ = closed;
  } else {
    platform::post_to_main(closed);
  }
}

void ScriptedAdSdk::close_shown() {
  if (!open_) return;
  platform::post_to_main(std::move(on_open_closed_));
  on_open_closed_ = nullptr;
  open_.reset();
}

void ScriptedAdSdk::expire_all() {
  for (auto& weak : loaded_) {
    if (auto ad = weak.lock()) ad->destroy();
  }
}

bool ScriptedAdSdk::banner_visible() const {
  auto b = banner_.lock();
  return b && b->visible();
}

bool ScriptedAdSdk::banner_exists() const {
  auto b = banner_.lock();
  return b && !b->destroyed();
}

void ScriptedAdSdk::click_banner() {
  auto b = banner_.lock();
  if (!b || !b->visible()) return;
  platform::post_to_main([b] {
    if (b->on_clicked) b->on_clicked();
  });
}

// --- Consent ---

class ScriptedConsent::Form final : public ConsentForm {
 public:
  explicit Form(ScriptedConsent* owner) : owner_(owner) {}
  void show(std::function<void(ConsentError)> on_dismissed) override {
    // A failed show reports its error without counting a form or leaving one open.
    if (owner_->show_error) {
      platform::post_to_main([on_dismissed, error = owner_->show_error] { on_dismissed(error); });
      return;
    }
    ++owner_->forms_shown_;
    // Holding this callback is what makes form_open() true, until answer() takes it.
    owner_->dismiss_ = std::move(on_dismissed);
  }

 private:
  ScriptedConsent* owner_;
};

void ScriptedConsent::update(const ConsentRequestParameters& parameters, std::function<void(ConsentError)> on_done) {
  ++updates_;
  last_parameters = parameters;
  // On an error the previous status and form availability stay, though the call and its parameters
  // are still recorded.
  if (!update_error) {
    status_ = status_after_update;
    form_available_ = form_available_after_update;
  }
  platform::post_to_main([on_done, error = update_error] {
    if (on_done) on_done(error);
  });
}

void ScriptedConsent::load_form(std::function<void(std::shared_ptr<ConsentForm>, ConsentError)> on_done) {
  ++forms_loaded_;
  if (load_error) {
    platform::post_to_main([on_done, error = load_error] { on_done(nullptr, error); });
    return;
  }
  auto form = std::make_shared<Form>(this);
  platform::post_to_main([on_done, form] { on_done(form, std::nullopt); });
}

void ScriptedConsent::answer(ConsentStatus s) {
  if (!dismiss_) return;
  // Set before the dismissal is posted, so the callback already sees the new status. With no form
  // open, the status is left alone.
  status_ = s;
  platform::post_to_main([done = std::move(dismiss_)] { done(std::nullopt); });
  dismiss_ = nullptr;
}

}  // namespace engine::ads
