/*
 * Turns a manifest and its PNG files into an in-memory list of creatives ready to serve. Each
 * lookup takes the mutex and calls refresh_locked(), which rebuilds the list when the manifest's
 * time or size differs from what was seen last. A rebuild runs the text through
 * parse_ads_manifest(), then loads and decodes the picture of each enabled entry. One bad entry is
 * dropped alone, while an unreadable manifest leaves the list empty. Picture bytes sit behind
 * shared pointers, so copies handed out stay valid after a later rebuild.
 */
#include "server/ads_catalog.h"

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <fstream>
#include <sstream>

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

bool is_id(const std::string& s) {
  // The parameter is unsigned char because isalnum() is undefined for negative values, which a
  // plain char above 0x7f may be.
  return !s.empty() && s.size() <= 64 && std::all_of(s.begin(), s.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '_' || c == '-';
  });
}

// A plain file name of this folder: no separators, no leading dot, ".png" at the end.
bool is_picture_name(const std::string& s) {
  // Five characters is the shortest name, as in "a.png". The length is tested first because size()
  // - 4 would wrap around for a shorter string.
  if (s.size() < 5 || s.size() > 128 || s[0] == '.' || s.substr(s.size() - 4) != ".png") return false;
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '-' || c == '.'; });
}

bool is_click_url(const std::string& s) {
  const bool scheme = s.rfind("https://", 0) == 0 || s.rfind("http://", 0) == 0;
  const auto host_at = s.find("://") + 3;
  return scheme && s.size() > host_at && s.size() <= 2048 && s[host_at] != '/' &&
         std::none_of(s.begin(), s.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f; });
}

bool read_file(const std::filesystem::path& file, std::size_t limit, std::string& out) {
  std::error_code ec;
  // The size is checked before reading, so an oversized file is not loaded. An empty file succeeds
  // with empty text.
  const auto size = std::filesystem::file_size(file, ec);
  if (ec || size > limit) return false;
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  out = std::move(text).str();
  return !in.bad();
}

}  // namespace

// Gives one result per array item, in order, whether usable or not. A fault of the document as a
// whole goes to `error` with an empty list, which is how the caller tells it from a manifest with
// no creatives.
std::vector<ManifestEntry> parse_ads_manifest(const std::string& text, std::string* error) {
  std::vector<ManifestEntry> out;
  // With exceptions switched off, broken JSON comes back as a discarded value, tested below.
  const auto doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object() || !doc.contains("creatives") || !doc["creatives"].is_array()) {
    if (error) *error = "not a JSON object with a \"creatives\" array";
    return out;
  }
  for (const auto& item : doc["creatives"]) {
    ManifestEntry entry;
    auto text_of = [&](const char* key) -> std::optional<std::string> {
      // An item that is not an object, such as a bare 5, yields no value here and so ends up with
      // the "id" error.
      if (!item.is_object() || !item.contains(key) || !item[key].is_string()) return std::nullopt;
      return item[key].get<std::string>();
    };
    const auto id = text_of("id");
    const auto kind = text_of("kind");
    const auto picture = text_of("picture");
    const auto url = text_of("url");
    // 3 passes, 3.0 and "3" do not. The upper bound also makes the later cast to int lossless.
    const bool weight_ok = item.is_object() && item.contains("weight") && item["weight"].is_number_integer() &&
                           item["weight"].get<std::int64_t>() >= 1 && item["weight"].get<std::int64_t>() <= 1000000;
    // The id is checked first because the later messages quote it.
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
      entry.error = "creative " + *id + ": \"enabled\" must be true or false";
    } else if (std::any_of(out.begin(), out.end(), [&](const ManifestEntry& e) { return e.creative && e.creative->id == *id; })) {
      // Only accepted entries are compared, so the first usable one wins and a rejected entry does
      // not reserve its id.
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
  // The length test has to come first, since the comparison reads eight bytes.
  if (bytes.size() < 8 || !std::equal(kSignature, kSignature + 8, reinterpret_cast<const unsigned char*>(bytes.data()))) {
    r.error = "not a PNG file";
    return r;
  }
  if (bytes.size() > kMaxAdPictureBytes) {
    r.error = "larger than 4 MB";
    return r;
  }
  int w = 0, h = 0, channels = 0;
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  const int length = static_cast<int>(bytes.size());
  // This reads the header without decoding, so the side limit applies before pixel memory is
  // taken: at most 4096 * 4096 * 4 bytes, 64 MiB.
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
  // Decoding was just the test; the original bytes are what gets served.
  stbi_image_free(pixels);
  r.width = w;
  r.height = h;
  return r;
}

AdsCatalog::AdsCatalog(std::filesystem::path folder) : folder_(std::move(folder)) {}

// The caller must hold mutex_, as this rewrites the list and the seen_ fields.
void AdsCatalog::refresh_locked() {
  const auto manifest = folder_ / kAdsManifestFile;
  std::error_code ec;
  const auto time = std::filesystem::last_write_time(manifest, ec);
  if (ec) {
    // The flag keeps the warning to one line while the manifest stays missing, although this runs
    // on each lookup.
    if (!seen_missing_) spdlog::warn("ads: no manifest at {}; no house ads are served", manifest.string());
    seen_missing_ = true;
    seen_time_.reset();
    creatives_.clear();
    return;
  }
  const auto size = std::filesystem::file_size(manifest, ec);
  // Comparing the size as well catches an edit that leaves the modification time as it was.
  if (!seen_missing_ && seen_time_ && *seen_time_ == time && seen_size_ == size) return;
  seen_missing_ = false;
  // Remembered before the content is judged, so a refused manifest is logged once and not read
  // again until it changes or reload() is called.
  seen_time_ = time;
  seen_size_ = size;
  creatives_.clear();

  std::string text;
  if (!read_file(manifest, 1u << 20, text)) {
    spdlog::error("ads: refused {}: cannot be read or larger than 1 MB", manifest.string());
    return;
  }
  std::string why;
  const auto entries = parse_ads_manifest(text, &why);
  if (!why.empty()) {
    spdlog::error("ads: refused {}: {}", manifest.string(), why);
    return;
  }
  for (const auto& entry : entries) {
    if (!entry.creative) {
      spdlog::error("ads: left out of {}: {}", manifest.string(), entry.error);
      continue;
    }
    if (!entry.creative->enabled) continue;  // switched off by the operator
    AdCreative c = *entry.creative;
    std::string bytes;
    if (!read_file(folder_ / c.picture, kMaxAdPictureBytes, bytes)) {
      spdlog::error("ads: creative {} left out: its picture {} cannot be read or is larger than 4 MB", c.id, c.picture);
      continue;
    }
    const PictureCheck check = check_ad_picture(bytes);
    if (!check.error.empty()) {
      spdlog::error("ads: creative {} left out: its picture {} is refused: {}", c.id, c.picture, check.error);
      continue;
    }
    c.width = check.width;
    c.height = check.height;
    // The bytes are moved into shared storage, so copying a creative does not copy its picture.
    c.png = std::make_shared<const std::string>(std::move(bytes));
    creatives_.push_back(std::move(c));
  }
  spdlog::info("ads: {} creatives from {}", creatives_.size(), manifest.string());
}

void AdsCatalog::reload() {
  std::lock_guard lock(mutex_);
  // Forgetting the time defeats the unchanged test; clearing the flag lets a missing manifest be
  // warned about again.
  seen_time_.reset();
  seen_missing_ = false;
  refresh_locked();
}

std::vector<AdCreative> AdsCatalog::creatives() {
  std::lock_guard lock(mutex_);
  refresh_locked();
  // Returned as a copy made under the lock, so the caller can walk it while another thread
  // refreshes.
  return creatives_;
}

std::optional<AdCreative> AdsCatalog::find(const std::string& id) {
  std::lock_guard lock(mutex_);
  refresh_locked();
  for (const auto& c : creatives_)
    if (c.id == id) return c;
  return std::nullopt;
}

// Matches the exact file name in the list and gives null when no usable creative has it.
std::shared_ptr<const std::string> AdsCatalog::picture(const std::string& file) {
  std::lock_guard lock(mutex_);
  refresh_locked();
  for (const auto& c : creatives_)
    if (c.picture == file) return c.png;
  return nullptr;
}

}  // namespace server
