#pragma once
// The game scene's central component: loads the player state, sets up the pads and the lead
// gorilla, plays the title sequence, and drives the live game from its fixed step. Its operations
// are spread over one source file per feature (title_manager.cpp: start-up, title, fixed step,
// online timers and button cooldowns).
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/routine.h"
#include "engine/tween/animation_curve.h"
#include "engine/tween/tween.h"
#include "src/game/retry_backoff.h"

namespace engine {
class Object;
namespace ui {
class Button;
class FadeGroup;
class Image;
class Label;
class RectTransform;
}  // namespace ui
namespace world {
class ParticleSystem;
}
}  // namespace engine

namespace bongaro {

class BongaroManager;
class BuffManager;
class Rankbar;
class OnlineBongaro;
class ResultRewardDialog;
class AddZodezerDialog;
class AdsBarrelDialog;

class TitleManager : public engine::ComponentOf<TitleManager> {
 public:
  // Base instant of the festival calendar, as text.
  static constexpr const char* s0 = "2022/8/31 15:00:00Z";
  static constexpr float autoUserUpdateTimeInterval = 120.0f;

  // The extra gorillas of the troop, in the order they were added (the lead gorilla is not in it).
  static std::vector<engine::Object*>& gorillas();

  // --- Scene references (set by the scene builder) ---
  engine::AnimationCurve taru_curve;
  bool isInitData = false;
  engine::ui::FadeGroup* uiImage = nullptr;
  engine::ui::FadeGroup* titleImage = nullptr;
  engine::ui::FadeGroup* titleImage2 = nullptr;
  engine::ui::FadeGroup* result = nullptr;
  engine::Object* resultClose = nullptr;
  engine::ui::Label* resultTitle_eng = nullptr;
  engine::ui::Label* resultMessage = nullptr;
  engine::ui::Label* resultRank = nullptr;
  engine::ui::Label* resultCnt = nullptr;
  engine::ui::FadeGroup* noticeImage = nullptr;
  engine::Object* joinClose = nullptr;
  engine::ui::Label* textFestivalCnt = nullptr;
  engine::ui::Label* textFestivalCnt_eng = nullptr;
  engine::ui::FadeGroup* leaveImage = nullptr;
  engine::Object* leaveClose = nullptr;
  engine::ui::Label* leaveText = nullptr;
  engine::ui::Label* leaveText_eng = nullptr;
  BongaroManager* bongaro = nullptr;
  engine::ui::Button* reloadButton = nullptr;
  engine::Object* versionDialog = nullptr;
  engine::Object* ad = nullptr;
  std::vector<engine::Object*> dialogs;
  engine::ui::Button* rankingButton = nullptr;
  engine::ui::Image* rankingIcon = nullptr;
  engine::ui::FadeGroup* countObj = nullptr;
  engine::ui::Label* addPointText = nullptr;
  engine::Object* barrelButtonGaugeTransform = nullptr;
  engine::Object* adsBarrel = nullptr;
  engine::ui::FadeGroup* buffsGroup = nullptr;
  engine::ui::FadeGroup* rankingbar = nullptr;
  engine::ui::FadeGroup* buttons = nullptr;
  engine::world::ParticleSystem* taruDust = nullptr;
  engine::world::ParticleSystem* buffEffect = nullptr;
  engine::Object* taruObj = nullptr;
  engine::Object* taruBreakObj = nullptr;
  engine::Object* resultRewardDialog = nullptr;
  AddZodezerDialog* addZodezerDialog = nullptr;
  engine::Object* buffDialog2 = nullptr;
  engine::Object* taruButtonIcon = nullptr;
  engine::Object* gorillasPos = nullptr;
  AdsBarrelDialog* adsBarrelDialog = nullptr;
  engine::Object* addDialog = nullptr;
  engine::ui::Label* addnokoriText = nullptr;
  engine::ui::Label* addnokoriText_eng = nullptr;
  engine::ui::Button* rewardButton = nullptr;
  engine::Object* buffDialog = nullptr;
  engine::Object* outofstockDialog = nullptr;
  engine::Object* walkawayDialog = nullptr;
  engine::Object* keyboard = nullptr;

  // --- Engine entry points ---
  void awake() override;                        // start-up
  void on_enable() override;                    // enable
  void start() override;                        // first frame: the title sequence
  void fixed_update() override;
  void on_application_pause(bool paused) override;
  void on_disable() override;
  void on_destroy() override;                   // the troop ends with the scene

  // --- Buttons and calls from other components ---
  void ButtonStart();
  void StartReload();
  void PushButtonRanking();
  void SetTimeInit() { time = 0; }
  int GetG() const { return static_cast<int>(gorillas().size()); }
  void DialogOpenBuff();
  void DialogAllHide();
  // Points other than chest beats: credited at once with a floating label, or after a moment on the
  // label itself.
  void AddPointEffect(int point, bool isTaruAdd);
  void GiftPoint(int giftpoint);

  // --- State (read by tests and by the other features of this class) ---
  bool isBackgroundBonus = true;
  float needPointOther = 2000;
  float needPointMax = 2000;
  bool isGameStart = false;
  bool isStartTitle = false;
  bool isStartTitle2 = false;
  bool _isBackground = true;
  bool startedUp_ = false;  // start() has run: enables from now on are returns at once
  int leavePoint = 0;
  engine::Tween taruSequence;
  engine::Vec3 cameradeg{};
  bool allUnlock = false;
  bool isFlip = false;
  float time = 0;
  engine::Color colorNot{1, 1, 1, 0.5f};
  BuffManager* buffManager = nullptr;
  bool isRegister = false;
  float autoUserUpdateTime = 120;
  // Registration after a failure waits (growing, with jitter) instead of retrying at once; the
  // network coming back ends the wait.
  RetryBackoff registerBackoff;
  double registerRetryAt = 0;  // game time of the next attempt
  bool registerReachable = true;

  // --- Operations of the other features of this class ---
  // Festival calendar: the current festival number and the rollover.
  int CurrentFestival() const;
  engine::Routine HoldFestival(int todayOld, int festivalCnt, int totalScore);
  // Leave-and-return earnings.
  void ChangeBackgroundStatus(bool isBackground);
  engine::Routine LeaveDialog();
  // Barrel event.
  int taruGaugeMax() const;
  void TaruGaugeAdd(int add);
  void TaruAnimePlay();
  void TaruAnimeStop();
  // The barrel button: a full gauge smashes a barrel, otherwise the offer to fill it opens.
  void EventTaru();
  void OnBarrelMaxAds();
  void OnCloseBuff();
  // Credits a barrel's points once its result dialog has been shown and closed.
  engine::Routine GetBarrelPoints(int point);
  // Troop: adds one member wearing `skinid` (a copy of the lead as it stands when negative); it
  // beats at once when `isBongaro`.
  void ZodezerCopyAdd(int skinid, bool isBongaro);
  void ZodezersKeepDistance();
  void KillZodezers();
  // Buttons of the add-gorilla offer and of the daily limited offer.
  void OpenAddZodezerDialog();
  void OnZodezerAddAds();
  void OnZodezerAddTicket();
  void AddDialogOpen();
  void AddButton();
  // Store review prompt: `cb`, when given, runs only after a completed review flow.
  void ReviewDialog();
  engine::Routine ShowReviewCoroutine(std::function<void()> cb);
  // Sharing a screenshot and the outside pages (buttons).
  void OnShare();
  engine::Routine TakeScreenshotAndShare();
  void URL_Twitter();
  void URL_OtherGame();
  void URL_Store();

 private:
  engine::Routine PlayTitle();
  engine::Routine Reload();
  engine::Routine rankingButtonWait();
  engine::Routine UserRegister();
  engine::Routine OnlineUserUpdate();
  // Sets up the pads, the buff manager's pad wiring and the lead gorilla's skin (start-up steps 10-13).
  void SetUpPerformance();
  void PlayClip(int clip);
  void StartTitlePerformance();
  void StartIdlePerformance();
  void StartTitleMusic();
  void FadeOutTitleMusic();
  void UpdateTicketIndicator();
  // The online service's share of the registration and the automatic upload.
  engine::Routine OnlineGetTotal();
  engine::Routine OnlineRegister();
  engine::Routine OnlineSetUser();
  void RankbarUpdate();
  void RankbarClean();
  // Troop: where the next member stands, alternately left and right of the spawn point.
  engine::Vec3 GetZodezersRandomPos();
  // Leave and return.
  void GameLeave();
  void GameReturn();
  // While the game is here, the stored departure follows the clock, so a crash or a kill counts as
  // leaving at that moment rather than at the last real departure.
  void KeepDepartureCurrent();
  // Points and the festival dialogs.
  engine::Routine StartGiftPoint(int giftpoint);
  // The barrel event, from the spent gauge to the result dialog.
  engine::Routine EventTaruStart();
  // The base instant of the festival calendar in effect now, as text.
  std::string s1() const;
  engine::Routine DialogResultFestival(int todayOld, int festivalCnt, int score);
  engine::Routine DialogHoldFestival(int todayOld, int festivalCnt);
  static std::string GetOrdinalNumber(int num);

  // The troop's positions during one spacing pass (kept between steps, so a pass does not allocate).
  std::vector<engine::Vec3> spacing_;
  std::vector<engine::Object*> spacingMembers_;
};

}  // namespace bongaro
