/*
 * Loads house ads from the backend over HTTP and keeps the state the game draws and clicks. A load
 * fetches the manifest, draws one creative by weight, fetches and decodes its PNG, then hands a
 * finished ad or an error to the caller. Showing a full-screen ad goes through present(), after
 * which advance() runs its clock and close_full_screen() ends it; a banner keeps its own state.
 * The network's state is changed on the main thread alone, so the decoding threads post their
 * results back to it. Requests and ads hold the network weakly: once it is gone, a load under way
 * ends without calling back.
 */
#include "engine/platform/house_ads.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <system_error>

#include "engine/core/log.h"
#include "engine/platform/device.h"
#include "engine/platform/main_thread.h"
#include "engine/platform/open_url.h"
#include "engine/platform/png_file.h"

namespace engine::ads {
namespace {

constexpr const char* kManifestPath = "/bongaro/ads/manifest.json";
constexpr const char* kEventsPath = "/bongaro/ads/events";
constexpr int kMaxSide = 4096;

// A picture path the manifest may name: under the ads' own pictures, nothing that leaves them.
bool is_picture_path(const std::string& p) {
  const std::string prefix = "/bongaro/ads/pictures/";
  // A bare folder name fails the size test. The character list has no '?', '#' or '%', so a query
  // or an encoded dot cannot slip into the request, and ".." is refused even inside a name such as
  // "a..b.png".
  return p.size() > prefix.size() && p.size() <= 256 && p.compare(0, prefix.size(), prefix) == 0 &&
         p.find("..") == std::string::npos && std::all_of(p.begin(), p.end(), [](unsigned char c) {
           // isalnum is undefined for negative values, hence the unsigned char parameter: a byte
           // above 127 would be negative where char is signed.
           return std::isalnum(c) || c == '/' || c == '_' || c == '-' || c == '.';
         });
}

}  // namespace

// Runs on a decoding thread in windowed runs, so it works from its argument and locals and must
// not touch the network. Exactly one of picture and error is set on return.
DecodedPicture decode_house_picture(const std::string& png) {
  DecodedPicture out;
  static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // The length test comes first because the comparison reads eight bytes.
  if (png.size() < 8 || !std::equal(kSignature, kSignature + 8, reinterpret_cast<const unsigned char*>(png.data()))) {
    out.error = "not a PNG picture";
    return out;
  }
  int w = 0, h = 0;
  // The size is checked before decoding, so a small file cannot claim a huge picture: at 4096 by
  // 4096 and four bytes a pixel the result is at most 64 MiB.
  if (!png_size(png, w, h) || w < 1 || h < 1 || w > kMaxSide || h > kMaxSide) {
    out.error = "not a PNG of 1 to 4096 pixels a side";
    return out;
  }
  PngPixels pixels;
  std::string why;
  if (!decode_png(png, 4, pixels, &why)) {
    out.error = "damaged PNG: " + why;
    return out;
  }
  auto picture = std::make_shared<HousePicture>();
  picture->width = pixels.width;
  picture->height = pixels.height;
  picture->rgba = std::move(pixels.pixels);
  out.picture = std::move(picture);
  return out;
}

// The error text is set only when the whole document is malformed. An empty list without an error
// means that no usable creative of this kind exists, and load_creative() words the two cases
// differently.
std::vector<HouseManifestEntry> parse_house_manifest(const std::string& text, const std::string& kind,
                                                     std::string* error) {
  std::vector<HouseManifestEntry> out;
  // The false argument turns exceptions off: bad JSON comes back as a discarded value, tested
  // next.
  const auto doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object() || !doc.contains("creatives") || !doc["creatives"].is_array()) {
    if (error) *error = "not a JSON object with a \"creatives\" array";
    return out;
  }
  for (const auto& item : doc["creatives"]) {
    if (!item.is_object()) continue;
    // A missing key or a value of another type reads as an empty string, which the checks below
    // then refuse.
    auto text_of = [&](const char* key) {
      return item.contains(key) && item[key].is_string() ? item[key].get<std::string>() : std::string();
    };
    HouseManifestEntry e{text_of("id"), text_of("kind"), text_of("picture"), text_of("url"), 0};
    if (item.contains("weight") && item["weight"].is_number_integer()) {
      const auto w = item["weight"].get<std::int64_t>();
      // The range is tested in 64 bits before narrowing: 4294967297 cut to 32 bits would pass for
      // a weight of 1. A missing, fractional or out-of-range weight leaves 0, and the entry is
      // skipped.
      e.weight = w >= 1 && w <= 1000000 ? static_cast<int>(w) : 0;
    }
    // Entries the game cannot use safely are skipped: the server checks them too.
    if (e.kind != kind || e.id.empty() || e.id.size() > 64 || !is_picture_path(e.picture) || e.weight == 0 ||
        !is_openable_url(e.url) || e.url.rfind("http", 0) != 0)
      continue;
    out.push_back(std::move(e));
  }
  return out;
}

int HouseAdNetwork::FullScreenState::seconds_left() const {
  const float left = total_seconds - shown_seconds;
  // Rounds up so that the countdown starts at its full value: with 14.2 seconds left, 14.2 + 0.999
  // is cut to 15. It reaches 0 only in the last thousandth of a second.
  return left <= 0 ? 0 : static_cast<int>(left + 0.999f);
}

// --- Ads ---

class HouseAdNetwork::Banner final : public BannerView, public std::enable_shared_from_this<Banner> {
 public:
  Banner(std::weak_ptr<HouseAdNetwork> network) : network_(std::move(network)) {}
  void load(const AdRequest&) override {
    auto net = network_.lock();
    if (!net || destroyed_) return;
    // Held weakly so that a load under way does not keep a dropped banner alive; a destroyed one
    // ignores the answer.
    std::weak_ptr<Banner> self = shared_from_this();
    net->load_creative("banner", [self](std::optional<HouseCreative> creative, std::string error) {
      auto b = self.lock();
      if (!b || b->destroyed_) return;
      if (!creative) {
        if (b->on_load_failed) b->on_load_failed(error);
        return;
      }
      b->state_.creative = std::move(*creative);
      b->loaded_ = true;
      // Each loaded creative is a new impression, counted at the next show(). A failed load leaves
      // the earlier creative and its flags as they were.
      b->reported_ = false;
      if (b->on_loaded) b->on_loaded();
    });
  }
  void show() override {
    // A call before the creative has loaded is not remembered: show() has to come again after
    // on_loaded.
    if (destroyed_ || !loaded_) return;
    visible_ = true;
    if (!reported_) {
      reported_ = true;
      if (auto net = network_.lock()) net->report(state_.creative.id, "impression");
    }
  }
  void hide() override { visible_ = false; }
  void destroy() override {
    destroyed_ = true;
    visible_ = false;
  }
  // The standard size's height, whether the creative has loaded, failed or been destroyed: the
  // game keeps the banner's room for as long as it wants a banner at all.
  float height_in_pixels() const override {
    auto net = network_.lock();
    if (!net || !net->settings_.banner_height_pixels) return 0;
    return net->settings_.banner_height_pixels();
  }
  const BannerState* state() const { return visible_ && loaded_ && !destroyed_ ? &state_ : nullptr; }

 private:
  std::weak_ptr<HouseAdNetwork> network_;
  BannerState state_;
  bool loaded_ = false, visible_ = false, destroyed_ = false, reported_ = false;
};

// An ad is good for one show(). ready_ is cleared before present() is asked, so an ad refused
// because another is on screen is used up as well. shared_from_this() needs the ad to be owned by
// a shared_ptr, as load_interstitial() makes it.
class HouseAdNetwork::Interstitial final : public InterstitialAd, public std::enable_shared_from_this<Interstitial> {
 public:
  Interstitial(std::weak_ptr<HouseAdNetwork> network, HouseCreative creative)
      : network_(std::move(network)), creative_(std::move(creative)) {}
  bool can_show() const override { return ready_; }
  void destroy() override { ready_ = false; }
  std::string response_info() const override { return "house creative " + creative_.id; }
  void show() override {
    auto net = network_.lock();
    if (!net || !ready_) return;
    ready_ = false;
    net->present(shared_from_this(), creative_, false, nullptr);
  }

 private:
  std::weak_ptr<HouseAdNetwork> network_;
  HouseCreative creative_;
  bool ready_ = true;
};

class HouseAdNetwork::Rewarded final : public RewardedAd, public std::enable_shared_from_this<Rewarded> {
 public:
  Rewarded(std::weak_ptr<HouseAdNetwork> network, HouseCreative creative)
      : network_(std::move(network)), creative_(std::move(creative)) {}
  bool can_show() const override { return ready_; }
  void destroy() override { ready_ = false; }
  std::string response_info() const override { return "house creative " + creative_.id; }
  void show(std::function<void(const Reward&)> on_earned) override {
    auto net = network_.lock();
    if (!net || !ready_) return;
    ready_ = false;
    // The reward callback moves to the network, which calls it from advance() when the countdown
    // ends.
    net->present(shared_from_this(), creative_, true, std::move(on_earned));
  }

 private:
  std::weak_ptr<HouseAdNetwork> network_;
  HouseCreative creative_;
  bool ready_ = true;
};

// --- Network ---

HouseAdNetwork::HouseAdNetwork(HouseAdSettings settings) : settings_(std::move(settings)) {
  while (!settings_.base_url.empty() && settings_.base_url.back() == '/') settings_.base_url.pop_back();
}

HouseAdNetwork::~HouseAdNetwork() = default;  // the decoders join; what they post finds no network

// The pointer leads into the banner, which the network does not own: use it at once and do not
// keep it past the banner's destruction.
const HouseAdNetwork::BannerState* HouseAdNetwork::banner() const {
  auto b = banner_.lock();
  return b ? b->state() : nullptr;
}

const HouseAdNetwork::FullScreenState* HouseAdNetwork::full_screen() const {
  return full_screen_ ? &*full_screen_ : nullptr;
}

// The path must begin with a slash, as the constructor strips those at the end of base_url.
http::Request HouseAdNetwork::get(const std::string& path) const {
  http::Request r;
  r.url = settings_.base_url + path;
  r.timeout_seconds = settings_.timeout_seconds;
  r.ca_file = settings_.ca_file;
  return r;
}

void HouseAdNetwork::initialize(std::function<void(const AdapterStatusMap&)> on_done) {
  // Reports ready even without a backend; the loads then fail one by one.
  AdapterStatusMap adapters{{"house", {AdapterState::ready, settings_.base_url.empty() ? "no backend" : settings_.base_url}}};
  platform::post_to_main([on_done, adapters] {
    if (on_done) on_done(adapters);
  });
}

std::shared_ptr<BannerView> HouseAdNetwork::create_banner(const std::string&, BannerPosition) {
  auto b = std::make_shared<Banner>(weak_from_this());
  // Only the newest banner is drawn and clicked. The reference is weak, so the caller has to keep
  // the banner alive.
  banner_ = b;
  return b;
}

void HouseAdNetwork::load_interstitial(const std::string&, const AdRequest&, LoadCallback<InterstitialAd> on_done) {
  std::weak_ptr<HouseAdNetwork> self = weak_from_this();
  load_creative("interstitial", [self, on_done](std::optional<HouseCreative> creative, std::string error) {
    if (!on_done) return;
    if (!creative) return on_done(nullptr, error);
    on_done(std::make_shared<Interstitial>(self, std::move(*creative)), std::nullopt);
  });
}

void HouseAdNetwork::load_rewarded(const std::string&, const AdRequest&, LoadCallback<RewardedAd> on_done) {
  std::weak_ptr<HouseAdNetwork> self = weak_from_this();
  load_creative("rewarded", [self, on_done](std::optional<HouseCreative> creative, std::string error) {
    if (!on_done) return;
    if (!creative) return on_done(nullptr, error);
    on_done(std::make_shared<Rewarded>(self, std::move(*creative)), std::nullopt);
  });
}

void HouseAdNetwork::load_creative(const std::string& kind, CreativeCallback done) {
  if (settings_.base_url.empty()) {
    // Posted rather than called here, so that the caller's callback does not run inside its own
    // load call.
    platform::post_to_main([done] { done(std::nullopt, "no ad backend"); });
    return;
  }
  std::weak_ptr<HouseAdNetwork> weak = weak_from_this();
  http::send(get(kManifestPath), [weak, kind, done](const http::Response& r) {
    auto self = weak.lock();
    if (!self) return;
    if (!r.ok) {
      // Status 0 means that no HTTP answer came, as after a timeout; the error text then says why.
      done(std::nullopt, r.status ? "the ad backend answered " + std::to_string(r.status)
                                  : "the ad backend is unreachable: " + r.error);
      return;
    }
    std::string why;
    auto entries = parse_house_manifest(r.body, kind, &why);
    if (!why.empty()) {
      log::warn("ads: refused the backend's manifest: {}", why);
      done(std::nullopt, "the ad backend's manifest is malformed: " + why);
      return;
    }
    if (entries.empty()) {
      done(std::nullopt, "the ad backend has no " + kind + " creative");
      return;
    }
    int total = 0;
    for (const auto& e : entries) total += e.weight;
    // The pick is spent along the list: with weights 3 and 1, picks 0 to 2 take the first entry,
    // and 3 becomes 0 at the second. The loop stays inside the list only for picks below the
    // total, which the non-empty list and weights of at least 1 keep above zero.
    int pick = self->random_.range(0, total);
    std::size_t chosen = 0;
    while (pick >= entries[chosen].weight) pick -= entries[chosen++].weight;
    self->fetch_picture(entries[chosen], done);
  });
}

void HouseAdNetwork::fetch_picture(const HouseManifestEntry& entry, CreativeCallback done) {
  // Captures the bare network pointer, so it may be called only while a locked reference holds the
  // network. The serial grows even for a cached picture, since each load counts as a new creative.
  auto made = [this](const HouseManifestEntry& e, std::shared_ptr<const HousePicture> picture) {
    return HouseCreative{e.id, e.kind, e.url, std::move(picture), ++serial_};
  };
  // The path is the only key and nothing is evicted: a picture replaced under the same path is not
  // fetched again while this network lives.
  if (auto cached = pictures_.find(entry.picture); cached != pictures_.end()) {
    done(made(entry, cached->second), {});
    return;
  }
  std::weak_ptr<HouseAdNetwork> weak = weak_from_this();
  http::send(get(entry.picture), [weak, entry, done, made](const http::Response& r) {
    auto self = weak.lock();
    if (!self) return;
    if (!r.ok) {
      done(std::nullopt, "the ad backend did not give the picture of " + entry.id + ": " +
                             (r.status ? std::to_string(r.status) : r.error));
      return;
    }
    // Changes pictures_ and serial_ without a lock, so it must run on the main thread; the
    // decoding thread posts it there.
    auto finish = [weak, entry, done, made](DecodedPicture decoded) {
      auto owner = weak.lock();
      if (!owner) return;
      if (!decoded.picture) {
        log::warn("ads: refused the picture of creative {}: {}", entry.id, decoded.error);
        done(std::nullopt, "the picture of " + entry.id + " is refused: " + decoded.error);
        return;
      }
      owner->pictures_[entry.picture] = decoded.picture;
      done(made(entry, decoded.picture), {});
    };
    // Decoding a full-screen picture takes longer than a frame: it runs beside the frame loop,
    // except in headless runs, whose timing must not depend on the machine.
    if (device::headless()) {
      finish(decode_house_picture(r.body));
      return;
    }
    self->prune_decoders();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    try {
      // The thread takes its own copy of the body, because the response belongs to the HTTP
      // callback. If the thread cannot start, the exception comes before anything is added to the
      // list.
      self->decoders_.push_back({finished, std::jthread([png = r.body, finish, finished] {
                                   DecodedPicture decoded = decode_house_picture(png);
                                   platform::post_to_main([finish, decoded] { finish(decoded); });
                                   // Set last, so that prune_decoders(), whose erasing joins the
                                   // thread, waits for next to nothing.
                                   finished->store(true);
                                 })});
    } catch (const std::system_error&) {
      // No thread can start (a browser page without workers): decoded here, in this frame.
      finish(decode_house_picture(r.body));
    }
  });
}

void HouseAdNetwork::prune_decoders() {
  std::erase_if(decoders_, [](const Decoder& d) { return d.finished->load(); });
}

void HouseAdNetwork::report(const std::string& creative, const std::string& event) {
  if (settings_.base_url.empty() || !settings_.sign) return;
  http::Request r;
  r.method = http::Method::Post;
  r.url = settings_.base_url + kEventsPath;
  r.body = nlohmann::json({{"creative", creative}, {"event", event}}).dump();
  r.timeout_seconds = settings_.timeout_seconds;
  r.ca_file = settings_.ca_file;
  // The method, URL and body are complete before signing; changing them afterwards would leave the
  // signature not matching the request.
  if (!settings_.sign(r)) return;
  http::send(std::move(r), [creative, event](const http::Response& answer) {
    if (!answer.ok) log::warn("ads: the {} of {} was not counted: {}", event, creative, answer.error);
  });
}

bool HouseAdNetwork::present(std::shared_ptr<FullScreenAd> ad, const HouseCreative& creative, bool rewarded,
                             std::function<void(const Reward&)> on_earned) {
  if (full_screen_) {
    platform::post_to_main([ad] {
      if (ad->on_failed_to_present) ad->on_failed_to_present("another ad is on screen");
    });
    return false;
  }
  // Keeps the ad alive while it is on screen, even if the game drops its own reference.
  shown_ = ad;
  on_earned_ = std::move(on_earned);
  FullScreenState state;
  state.rewarded = rewarded;
  state.creative = creative;
  state.total_seconds = rewarded ? settings_.rewarded_seconds : settings_.interstitial_close_after;
  full_screen_ = state;
  platform::post_to_main([ad] {
    if (ad->on_opened) ad->on_opened();
  });
  report(creative.id, "impression");
  return true;
}

void HouseAdNetwork::advance(float seconds) {
  // Written as a negated comparison so that NaN is turned away along with zero and negative steps.
  if (!full_screen_ || !(seconds > 0)) return;
  auto& s = *full_screen_;
  s.shown_seconds += seconds;
  if (s.shown_seconds < s.total_seconds) return;
  s.can_close = true;
  if (s.rewarded && !s.earned) {
    // Guards the reward: later frames still pass the time test above, but it is granted and
    // reported once.
    s.earned = true;
    if (on_earned_) {
      // The posted call holds its own copy of the callback, so closing the ad straight afterwards
      // does not take the earned reward away.
      platform::post_to_main([earned = on_earned_] { earned(Reward{"house", 1}); });
    }
    report(s.creative.id, "reward");
  }
}

// Closes whether or not can_close is set; honouring that flag is up to the caller. Clearing the
// state before on_closed is posted lets its handler show another ad.
void HouseAdNetwork::close_full_screen() {
  if (!full_screen_) return;
  full_screen_.reset();
  on_earned_ = nullptr;
  auto ad = std::move(shown_);
  platform::post_to_main([ad] {
    if (ad->on_closed) ad->on_closed();
  });
}

void HouseAdNetwork::click_banner() {
  auto b = banner_.lock();
  const BannerState* state = b ? b->state() : nullptr;
  if (!state) return;
  if (!open_url(state->creative.url)) log::warn("ads: could not open {}", state->creative.url);
  report(state->creative.id, "click");
  // The strong reference keeps the banner alive until its handler has run.
  platform::post_to_main([b] {
    if (b->on_clicked) b->on_clicked();
  });
}

void HouseAdNetwork::click_full_screen() {
  if (!full_screen_) return;
  if (!open_url(full_screen_->creative.url)) log::warn("ads: could not open {}", full_screen_->creative.url);
  report(full_screen_->creative.id, "click");
}

}  // namespace engine::ads
