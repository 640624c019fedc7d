#pragma once
// The share sheet of the desktop: a panel over the app offering what a desktop person can do with a
// picture and a text: open the social site's web share page with the text, show the folder holding
// the picture, copy the text, or cancel. Answers with the target chosen ("web", "folder",
// "clipboard") or cancelled.
#include <string>

#include "engine/platform/share_sheet.h"

namespace engine::sdl {

class DesktopShareSheet : public share::Sheet {
 public:
  // `web_share_url`: the social site's share page; the text is added as its "text" query value.
  // Empty: the panel offers no web share.
  explicit DesktopShareSheet(std::string web_share_url) : web_share_url_(std::move(web_share_url)) {}

  void open(const share::Request& request, share::Done done) override;

  // The address the web share opens for `text`.
  static std::string web_share_address(const std::string& base, const std::string& text);

 private:
  std::string web_share_url_;
};

}  // namespace engine::sdl
