/*
 * Builds a share request into one panel layout, adding the picture and each button only when the
 * request or the configured address has something for it. The picture is read from disk, turned
 * into a sprite and named in the layout, while each button's action holds its own copies of what
 * it needs. Every button reports through one shared reply, which passes on the first outcome and
 * ignores later ones.
 */
#include "engine/sdl/desktop_share_sheet.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <memory>


#include "engine/core/log.h"
#include "engine/platform/open_url.h"
#include "engine/platform/png_file.h"
#include "engine/sdl/overlay_panel.h"
#include "engine/ui/sprites.h"

namespace engine::sdl {
namespace {

constexpr const char* kPreviewSprite = "share sheet picture";
constexpr float kPreviewHeight = 400;

// The picture to share as the panel's preview; its size on the card keeps the picture's shape.
Vec2 load_preview(const std::filesystem::path& file) {
  RgbImage rgb;
  std::string error;
  if (!read_png(file, rgb, &error)) {
    log::warn("share sheet: cannot show the picture: {}", error);
    // The sprite name is the same for every share, so a picture left from an earlier one is
    // dropped here.
    ui::remove_sprite(kPreviewSprite);
    return {0, 0};
  }
  ui::SpriteImage image;
  image.width = rgb.width;
  image.height = rgb.height;
  // Three bytes a pixel become four: a 2 x 1 picture grows from 6 bytes to 8, with each alpha set
  // opaque below.
  image.rgba.resize(rgb.pixels.size() / 3 * 4);
  for (std::size_t i = 0, j = 0; i < rgb.pixels.size(); i += 3, j += 4) {
    image.rgba[j] = rgb.pixels[i];
    image.rgba[j + 1] = rgb.pixels[i + 1];
    image.rgba[j + 2] = rgb.pixels[i + 2];
    image.rgba[j + 3] = 255;
  }
  const float w = static_cast<float>(rgb.width), h = static_cast<float>(rgb.height);
  if (!ui::set_sprite(kPreviewSprite, std::move(image))) return {0, 0};
  // Height 400 unless that makes the card wider than 520: 800 x 800 gives 400 x 400, while 1600 x
  // 800 would be 800 wide and so becomes 520 x 260.
  const float width = std::min(520.0f, kPreviewHeight * w / h);
  return {width, width * h / w};
}

}  // namespace

std::string DesktopShareSheet::web_share_address(const std::string& base, const std::string& text) {
  // A base that already has a query, such as "page?a=1", continues with "&text=", a plain "page"
  // with "?text=".
  const char joint = base.find('?') == std::string::npos ? '?' : '&';
  return base + joint + "text=" + url_escape(text);
}

void DesktopShareSheet::open(const share::Request& request, share::Done done) {
  auto answer = std::make_shared<share::Done>(std::move(done));
  auto reply = [answer](share::Outcome outcome, std::string target) {
    if (*answer) {
      // Emptied before the call, so a callback that leads back here finds nothing left to answer.
      share::Done d = std::move(*answer);
      *answer = nullptr;
      d({outcome, std::move(target)});
    }
  };

  PanelLayout layout;
  layout.name = "shareSheet";
  layout.title = "シェア / Share";
  layout.text = request.text;
  if (!request.file.empty()) {
    Vec2 size = load_preview(request.file);
    // Zero width means the picture could not be loaded; the panel then opens without it, and the
    // folder button is still offered.
    if (size.x > 0) {
      layout.picture = kPreviewSprite;
      layout.picture_size = size;
    }
  }
  const Color blue = Color::rgb8(60, 130, 220);
  if (!web_share_url_.empty()) {
    std::string address = web_share_address(web_share_url_, request.text);
    layout.buttons.push_back({"web", "Webでシェア / Share on the web", blue, [reply, address] {
                              bool ok = open_url(address);
                              reply(ok ? share::Outcome::shared : share::Outcome::failed, "web");
                            }});
  }
  if (!request.file.empty()) {
    std::filesystem::path folder = request.file.parent_path();
    // Shared only once a file manager took the folder: xdg-open without one fails after starting.
    layout.buttons.push_back({"folder", "フォルダを開く / Open the folder", blue, [reply, folder] {
                              open_folder(folder, [reply](bool ok) {
                                reply(ok ? share::Outcome::shared : share::Outcome::failed, "folder");
                              });
                            }});
  }
  if (!request.text.empty()) {
    std::string text = request.text;
    layout.buttons.push_back({"copy", "テキストをコピー / Copy the text", blue, [reply, text] {
                              // Needs SDL's video part, which a headless run does not start.
                              bool ok = SDL_SetClipboardText(text.c_str()) == 0;
                              if (!ok) log::warn("share sheet: cannot copy to the clipboard: {}", SDL_GetError());
                              reply(ok ? share::Outcome::shared : share::Outcome::failed, "clipboard");
                            }});
  }
  // Added without a condition, so even an empty request gets a panel that can be answered.
  layout.buttons.push_back({"cancel", "キャンセル / Cancel", Color::rgb8(150, 150, 160),
                          [reply] { reply(share::Outcome::cancelled, ""); }});
  open_overlay_panel(layout);
}

}  // namespace engine::sdl
