/*
 * Checks a manifest and the PNG files it names, and publishes the usable creatives as one
 * immutable list behind a shared pointer. A load is one call of pass(): it stamps, reads and
 * parses the manifest, gives each enabled creative its picture, then swaps the pointer. The
 * constructor makes the first load before the thread starts, and run() makes the later ones, so
 * the records of the last load need no lock. request_mutex_ guards the tickets and flags by which
 * callers ask for a load, and current_mutex_ guards the pointer alone. Readers copy the pointer
 * and work on that snapshot, which a later load leaves unchanged.
 */
#include "server/ads/ads_catalog.h"

#include <nlohmann/json.hpp>
#include <malloc.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <fstream>
#include <utility>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace server {
namespace {

// The test takes unsigned char because isalnum is undefined for negative values, which bytes above
// 0x7f become where plain char is signed.
bool is_id(const std::string& s) {
  return !s.empty() && s.size() <= 64 && std::all_of(s.begin(), s.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '_' || c == '-';
  });
}

// A plain file name of this folder: no separators, no leading dot, ".png" at the end.
bool is_picture_name(const std::string& s) {
  // Five characters is the shortest name, one before the ending: "a.png" passes and ".png" does
  // not. No slash gets through the next test, so the name joined to the folder is an entry
  // directly in it.
  if (s.size() < 5 || s.size() > 128 || s[0] == '.' || s.substr(s.size() - 4) != ".png") return false;
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '-' || c == '.'; });
}

bool is_click_url(const std::string& s) {
  const bool scheme = s.rfind("https://", 0) == 0 || s.rfind("http://", 0) == 0;
  const auto host_at = s.find("://") + 3;
  return scheme && s.size() > host_at && s.size() <= 2048 && s[host_at] != '/' &&
         std::none_of(s.begin(), s.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f; });
}

// Leaves out untouched unless the whole file was read. An empty file succeeds with an empty
// string.
bool read_file(const std::filesystem::path& file, std::size_t limit, std::string& out) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  if (ec || size > limit) return false;
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  // Read to the size asked, not through a stream that doubles: a catalog keeps these bytes.
  std::string text(static_cast<std::size_t>(size), '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // A count below the size means the file shrank since it was measured, and a byte still waiting
  // means it grew. Both count as failures, so half of a file being rewritten is not taken for the
  // whole.
  if (static_cast<std::uintmax_t>(in.gcount()) != size || in.peek() != std::char_traits<char>::eof()) return false;
  out = std::move(text);
  return true;
}

}  // namespace

// Sets *error only when the document as a whole is unusable. A fault in one creative goes into
// that entry's own error instead, so the others still load. An empty "creatives" array gives no
// entries and no error, which pass() treats as a valid manifest.
std::vector<ManifestEntry> parse_ads_manifest(const std::string& text, std::string* error) {
  std::vector<ManifestEntry> out;
  const auto doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object() || !doc.contains("creatives") || !doc["creatives"].is_array()) {
    if (error) *error = "not a JSON object with a \"creatives\" array";
    return out;
  }
  for (const auto& item : doc["creatives"]) {
    ManifestEntry entry;
    auto text_of = [&](const char* key) -> std::optional<std::string> {
      if (!item.is_object() || !item.contains(key) || !item[key].is_string()) return std::nullopt;
      return item[key].get<std::string>();
    };
    const auto id = text_of("id");
    const auto kind = text_of("kind");
    const auto picture = text_of("picture");
    const auto url = text_of("url");
    // The parser stores 1.0 as a float, so it is refused although its value is whole. The upper
    // bound also makes the later cast to int lossless.
    const bool weight_ok = item.is_object() && item.contains("weight") && item["weight"].is_number_integer() &&
                           item["weight"].get<std::int64_t>() >= 1 && item["weight"].get<std::int64_t>() <= 1000000;
    // The id comes first because the other messages quote it. Passing this test also proves that
    // item is an object, which the reads of "enabled" and "weight" further down rely on.
    if (!id || !is_id(*id)) {
      entry.error = "a creative without a usable \"id\" (letters, digits, _ and -, at most 64)";
    } else if (!kind || (*kind != "banner" && *kind != "interstitial" && *kind != "rewarded")) {
      entry.error = "creative " + *id + ": \"kind\" must be banner, interstitial or rewarded";
    } else if (!picture || !is_picture_name(*picture)) {
      entry.error = "creative " + *id + ": \"picture\" must be a .png file name in the ads folder";
    } else if (!url || !is_click_url(*url)) {
      entry.error = "creative " + *id + ": \"url\" must be an http:// or https:// address";
    } else if (!weight_ok) {
      entry.error = "creative " + *id + ": \"weight\" must be a whole number from 1 to 1000000";
    } else if (item.contains("enabled") && !item["enabled"].is_boolean()) {
      // Only accepted entries hold an id to compare with, so the first valid one wins, and an
      // entry refused earlier does not block a corrected one with the same id.
      entry.error = "creative " + *id + ": \"enabled\" must be true or false";
    } else if (std::any_of(out.begin(), out.end(), [&](const ManifestEntry& e) { return e.creative && e.creative->id == *id; })) {
      entry.error = "creative " + *id + " is listed twice";
    } else {
      AdCreative c;
      c.id = *id;
      c.kind = *kind;
      c.picture = *picture;
      c.url = *url;
      c.weight = static_cast<int>(item["weight"].get<std::int64_t>());
      c.enabled = item.value("enabled", true);
      entry.creative = std::move(c);
    }
    out.push_back(std::move(entry));
  }
  return out;
}

PictureCheck check_ad_picture(const std::string& bytes) {
  PictureCheck r;
  static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (bytes.size() < 8 || !std::equal(kSignature, kSignature + 8, reinterpret_cast<const unsigned char*>(bytes.data()))) {
    r.error = "not a PNG file";
    return r;
  }
  // This limit also keeps the length within int, the type the decoder takes.
  if (bytes.size() > kMaxAdPictureBytes) {
    r.error = "larger than 4 MB";
    return r;
  }
  int w = 0, h = 0, channels = 0;
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  const int length = static_cast<int>(bytes.size());
  // Reads only the header, so the side limits hold before pixel memory is taken. The largest
  // picture let through needs 4096 * 4096 * 4 bytes, 64 MiB, for the decode below.
  if (!stbi_info_from_memory(data, length, &w, &h, &channels) || w < 1 || h < 1 || w > kMaxAdPictureSide ||
      h > kMaxAdPictureSide) {
    r.error = "not a PNG of 1 to 4096 pixels a side";
    return r;
  }
  // The whole picture must decode: a cut-off file would show as garbage.
  stbi_uc* pixels = stbi_load_from_memory(data, length, &w, &h, &channels, 4);
  if (!pixels) {
    r.error = std::string("damaged PNG: ") + stbi_failure_reason();
    return r;
  }
  // The pixels only prove that the file decodes. What gets served is the original PNG bytes, so
  // nothing of the decode is kept but the size.
  stbi_image_free(pixels);
  r.width = w;
  r.height = h;
  return r;
}

AdsCatalog::AdsCatalog(std::filesystem::path folder, AdsCatalogOptions options)
    : folder_(std::move(folder)), options_(std::move(options)), current_(std::make_shared<const Creatives>()) {
  // Runs before the thread exists, so the load records have one user at a time. current_ already
  // points to an empty list, so it is not null even when this load publishes nothing.
  pass(true);  // as an operator's reload: a refused manifest is logged at once
  thread_ = std::thread([this] { run(); });
}

AdsCatalog::~AdsCatalog() {
  {
    // The flag is set under the mutex so that run() cannot test it, miss the change and then sleep
    // through the notification. The join then waits for a load in progress to finish.
    std::lock_guard lock(request_mutex_);
    stopping_ = true;
  }
  request_cv_.notify_all();
  thread_.join();
}

std::shared_ptr<const AdsCatalog::Creatives> AdsCatalog::current() const {
  std::lock_guard lock(current_mutex_);
  return current_;
}

void AdsCatalog::run() {
  std::unique_lock lock(request_mutex_);
  while (!stopping_) {
    // Wakes early for a request or for stopping. A plain timeout falls through to pass(false),
    // which is the regular poll.
    request_cv_.wait_for(lock, options_.poll, [&] { return stopping_ || requested_ > done_; });
    if (stopping_) break;
    // The ticket is taken before the load, so a request arriving during it is not counted as
    // served. If requested_ is 5 here and becomes 6 meanwhile, done_ ends at 5 and the next wait
    // returns at once for another pass.
    const std::uint64_t ticket = requested_;
    const bool forced = std::exchange(forced_, false);
    lock.unlock();
    try {
      pass(forced);
    } catch (const std::exception& e) {
      spdlog::error("ads: reading {} failed, serving on with what was loaded before: {}", folder_.string(), e.what());
    }
    lock.lock();
    // Set even after an exception, or the callers waiting for this ticket would never wake.
    done_ = ticket;
    request_cv_.notify_all();
  }
}

void AdsCatalog::request_and_wait(bool forced) {
  std::unique_lock lock(request_mutex_);
  const std::uint64_t ticket = ++requested_;
  // Requests waiting together are served by one pass, so a catch_up() must not clear the flag a
  // reload() has set.
  forced_ = forced_ || forced;
  request_cv_.notify_all();
  // Compares with >= because one pass may answer several tickets and step done_ past this one.
  request_cv_.wait(lock, [&] { return stopping_ || done_ >= ticket; });
}

void AdsCatalog::reload() { request_and_wait(true); }
void AdsCatalog::catch_up() { request_and_wait(false); }

std::optional<AdsCatalog::Stamp> AdsCatalog::stamp_of(const std::filesystem::path& file) {
  std::error_code ec;
  const auto time = std::filesystem::last_write_time(file, ec);
  if (ec) return std::nullopt;
  const auto size = std::filesystem::file_size(file, ec);
  if (ec) return std::nullopt;
  return Stamp{time, size};
}

void AdsCatalog::pass(bool forced) {
  const auto manifest = folder_ / kAdsManifestFile;
  const auto stamp = stamp_of(manifest);
  if (!stamp) {
    std::error_code ec;
    if (std::filesystem::exists(manifest, ec) || ec) return;  // there but unreadable for a moment: keep what is served
    return serve_none(manifest);
  }
  // The manifest is there, so a later removal gets its own warning.
  missing_logged_ = false;
  if (!forced && loaded_ == stamp) return;

  const std::size_t serving = current()->size();
  // With an unchanged broken manifest, the first poll only sets suspect_, the second logs and sets
  // refused_, and later ones stay silent while still reading the file. A new stamp starts this
  // over.
  const auto refuse = [&](const std::string& why) {
    // Not remembered as read: a manifest caught mid-write is read again at the next poll, and
    // may have its final contents by then under the same time and size. Logged once, and only
    // when it is still so at the next poll (or an operator asked for the reload), so that
    // writes in progress leave no line.
    if (refused_ == stamp) return;
    if (!forced && suspect_ != stamp) {
      suspect_ = stamp;
      return;
    }
    refused_ = stamp;
    spdlog::error("ads: refused {}: {}; serving the {} creatives loaded before", manifest.string(), why, serving);
  };
  std::string text;
  if (!read_file(manifest, 1u << 20, text)) return refuse("cannot be read or larger than 1 MB");
  if (stamp_of(manifest) != stamp) return;  // changed while read: the next poll reads the rest
  std::string why;
  const auto entries = parse_ads_manifest(text, &why);
  if (!why.empty()) return refuse(why);

  // Keyed by file name, so creatives that share a picture decode it once and share its bytes.
  std::map<std::string, DecodedPicture> decoded;
  auto fresh = std::make_shared<Creatives>();
  for (const auto& entry : entries) {
    if (!entry.creative) {
      spdlog::error("ads: left out of {}: {}", manifest.string(), entry.error);
      continue;
    }
    if (!entry.creative->enabled) continue;  // switched off by the operator
    AdCreative c = *entry.creative;
    if (with_picture(c, decoded, forced)) fresh->push_back(std::move(c));
  }
  // The records change only after the last entry is done. An exception on the way leaves them
  // describing the list still being served.
  loaded_ = stamp;
  refused_.reset();
  suspect_.reset();
  decoded_ = std::move(decoded);
  spdlog::info("ads: {} creatives from {}", fresh->size(), manifest.string());
  serve(std::move(fresh));
}

void AdsCatalog::serve_none(const std::filesystem::path& manifest) {
  if (!missing_logged_) spdlog::warn("ads: no manifest at {}; no house ads are served", manifest.string());
  missing_logged_ = true;
  // Forgetting the stamp makes a manifest that comes back be read, even with its old time and
  // size.
  loaded_.reset();
  decoded_.clear();
  std::lock_guard lock(current_mutex_);
  current_ = std::make_shared<const Creatives>();
}

// Looks in this load's pictures first, then, unless forced, in those of the last load, and only
// then reads and decodes the file. The stamp is taken before the bytes, so a picture replaced in
// between is kept under its older stamp and normally decoded again by the next load.
bool AdsCatalog::with_picture(AdCreative& c, std::map<std::string, DecodedPicture>& decoded, bool forced) {
  const auto file = folder_ / c.picture;
  const auto picture_stamp = stamp_of(file);
  auto known = decoded.find(c.picture);
  if (known == decoded.end() && !forced && picture_stamp) {
    // A picture the last load decoded and that has not changed since is not decoded again.
    const auto before = decoded_.find(c.picture);
    if (before != decoded_.end() && before->second.stamp == *picture_stamp) known = decoded.insert(*before).first;
  }
  if (known == decoded.end()) {
    std::string bytes;
    if (!picture_stamp || !read_file(file, kMaxAdPictureBytes, bytes)) {
      spdlog::error("ads: creative {} left out: its picture {} cannot be read or is larger than 4 MB", c.id, c.picture);
      return false;
    }
    if (options_.before_decode) options_.before_decode(c.picture);
    const PictureCheck check = check_ad_picture(bytes);
    if (!check.error.empty()) {
      spdlog::error("ads: creative {} left out: its picture {} is refused: {}", c.id, c.picture, check.error);
      return false;
    }
    known = decoded
                .emplace(c.picture, DecodedPicture{*picture_stamp, check.width, check.height,
                                                   std::make_shared<const std::string>(std::move(bytes))})
                .first;
  }
  c.width = known->second.width;
  c.height = known->second.height;
  c.png = known->second.png;
  return true;
}

void AdsCatalog::serve(std::shared_ptr<const Creatives> fresh) {
  std::shared_ptr<const Creatives> old;
  {
    std::lock_guard lock(current_mutex_);
    // The old list is only moved out here and released after the lock, so readers do not wait
    // while its pictures are freed. Those still holding it keep it alive.
    old = std::exchange(current_, std::move(fresh));
  }
  // The old pictures and the decoder's buffers are tens of MB the allocator would keep.
  old.reset();
  ::malloc_trim(0);
}

std::vector<AdCreative> AdsCatalog::creatives() const { return *current(); }

std::optional<AdCreative> AdsCatalog::find(const std::string& id) const {
  // Holding the pointer keeps the list alive through the loop even if a load replaces it.
  // Switched-off creatives and those without a usable picture are not in it, so their ids give
  // nullopt.
  const auto list = current();
  for (const auto& c : *list)
    if (c.id == id) return c;
  return std::nullopt;
}

// The result shares ownership of the bytes, so they outlast a reload that drops the creative.
std::shared_ptr<const std::string> AdsCatalog::picture(const std::string& file) const {
  const auto list = current();
  for (const auto& c : *list)
    if (c.picture == file) return c.png;
  return nullptr;
}

}  // namespace server
