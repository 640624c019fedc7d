/*
 * Settles consent from one stored preference: update() must run before status() reports anything
 * but unknown, and a stored answer then wins over the required flag. A shown form parks its
 * dismissal callback in dismiss_, which doubles as the mark that a form is showing, until answer()
 * stores the choice and posts that callback.
 */
#include "engine/platform/desktop_consent.h"

#include "engine/core/log.h"
#include "engine/platform/main_thread.h"
#include "engine/platform/preference_store.h"

namespace engine::ads {

// Holds its owner weakly, so a form the game keeps does not keep the platform alive.
class DesktopConsent::Form final : public ConsentForm {
 public:
  explicit Form(std::weak_ptr<DesktopConsent> owner) : owner_(std::move(owner)) {}
  void show(std::function<void(ConsentError)> on_dismissed) override {
    auto owner = owner_.lock();
    if (!owner) return;
    if (owner->dismiss_) {
      platform::post_to_main([on_dismissed] {
        if (on_dismissed) on_dismissed("the consent form is already shown");
      });
      return;
    }
    owner->dismiss_ = std::move(on_dismissed);
  }

 private:
  std::weak_ptr<DesktopConsent> owner_;
};

// Any other stored text counts as unanswered, so the question stays open.
bool DesktopConsent::answered() const {
  const std::string a = preferences().get_string(kAnswerKey);
  return a == "accepted" || a == "declined";
}

bool DesktopConsent::personalised() const { return preferences().get_string(kAnswerKey) == "accepted"; }

void DesktopConsent::update(const ConsentRequestParameters&, std::function<void(ConsentError)> on_done) {
  // Set before the callback is posted, so status() is already settled when on_done asks.
  updated_ = true;
  platform::post_to_main([on_done] {
    if (on_done) on_done(std::nullopt);
  });
}

ConsentStatus DesktopConsent::status() const {
  if (!updated_) return ConsentStatus::unknown;
  if (answered()) return ConsentStatus::obtained;
  return required_ ? ConsentStatus::required : ConsentStatus::not_required;
}

bool DesktopConsent::form_available() const { return required_ && !answered(); }

void DesktopConsent::load_form(std::function<void(std::shared_ptr<ConsentForm>, ConsentError)> on_done) {
  auto form = std::make_shared<Form>(weak_from_this());
  platform::post_to_main([on_done, form] {
    if (on_done) on_done(form, std::nullopt);
  });
}

bool DesktopConsent::answer(const char* value) {
  if (!dismiss_) return false;
  preferences().set_string(kAnswerKey, value);
  if (!preferences().flush()) log::warn("consent: the answer is kept for this run only");
  log::info("consent: {}", value);
  platform::post_to_main([done = std::move(dismiss_)] { done(std::nullopt); });
  // A moved-from std::function has no specified content; without this reset form_showing() could
  // stay true.
  dismiss_ = nullptr;
  return true;
}

}  // namespace engine::ads
