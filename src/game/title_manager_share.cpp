// TitleManager: sharing a screenshot, the store review prompt and the outside pages.
#include <filesystem>
#include <string>

#include "engine/core/log.h"
#include "engine/platform/folders.h"
#include "engine/platform/open_url.h"
#include "engine/platform/png_file.h"
#include "engine/platform/screen_capture.h"
#include "engine/platform/share_sheet.h"
#include "engine/platform/store_review.h"
#include "src/ads/ad_manager.h"
#include "src/game/game_settings.h"
#include "src/game/title_manager.h"

namespace bongaro {

namespace {

constexpr const char* kShareFileName = "shared img.png";
constexpr const char* kShareSubject = "Subject goes here";
constexpr const char* kShareText = "#ゴリラ・ボンガロ祭";

}  // namespace

void TitleManager::OnShare() { start_routine(TakeScreenshotAndShare()); }

engine::Routine TitleManager::TakeScreenshotAndShare() {
  // The frame is completely drawn only at its end.
  co_await engine::end_of_frame();
  std::filesystem::path path = engine::cache_dir() / kShareFileName;
  {
    engine::RgbImage ss;
    if (!engine::capture_screen(ss)) {
      engine::log::error("シェア　画面を読み取れませんでした");
      co_return;
    }
    std::string error;
    // Written whole or not at all, over the last share's picture.
    if (!engine::write_png(path, ss, &error)) {
      engine::log::error("シェア　画像を保存できませんでした: {}", error);
      co_return;
    }
  }
  // Going to the sheet is not an absence that earns anything.
  AdManager::isLeave = true;
  const bool opened =
      engine::share::open({path, kShareSubject, kShareText, ""}, [](const engine::share::Result& shared) {
        engine::log::info("Share result: {}, selected app: {}", engine::share::outcome_name(shared.outcome),
                          shared.target);
      });
  // No sheet, no trip away: the next real departure must still count.
  if (!opened) AdManager::isLeave = false;
}

void TitleManager::ReviewDialog() { start_routine(ShowReviewCoroutine(nullptr)); }

engine::Routine TitleManager::ShowReviewCoroutine(std::function<void()> cb) {
  engine::log::info("レビュー");
  engine::review::ReviewManager manager;
  auto request = manager.request_review_flow();
  {
    auto w = engine::wait_until([request] { return request->done(); });
    co_await w;
  }
  if (!request->ok()) {
    engine::log::info("レビュー Error");
    co_return;
  }
  engine::log::info("レビュー Start");
  auto launch = manager.launch_review_flow(request->info());
  {
    auto w = engine::wait_until([launch] { return launch->done(); });
    co_await w;
  }
  if (!launch->ok()) {
    engine::log::info("レビュー Error2");
    co_return;
  }
  engine::log::info("レビュー Fin");
  if (cb) cb();
}

void TitleManager::URL_Twitter() { engine::open_url(game_settings().social_url); }
void TitleManager::URL_OtherGame() { engine::open_url(game_settings().other_apps_url); }
void TitleManager::URL_Store() { engine::open_url(game_settings().store_url); }

}  // namespace bongaro
