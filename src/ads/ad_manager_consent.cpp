// AdManager's consent form chain: while the status stays "required" the form comes back after
// every dismissal.
#include "engine/core/log.h"
#include "src/ads/ad_manager.h"

namespace bongaro {

// Entry of the chain, called with the result of the consent update. An error or the lack of a form
// ends the chain here; otherwise it goes on to load the form.
void AdManager::OnConsentInfoUpdated(engine::ads::ConsentError error) {
  engine::log::info("UMPシステム 利用可能な場合にフォームを読み込む");
  if (error) {
    engine::log::error("{}", *error);
    return;
  }
  if (!engine::ads::consent().form_available()) {
    engine::log::info("UMPシステム 利用可能な場合にフォームを読み込む 済み");
    return;
  }
  engine::log::info("UMPシステム 利用可能な場合にフォームを読み込む 開く");
  LoadConsentForm();
}

void AdManager::LoadConsentForm() {
  auto life = Life();
  engine::ads::consent().load_form(
      [this, life](std::shared_ptr<engine::ads::ConsentForm> form, engine::ads::ConsentError error) {
        if (Alive(life)) OnLoadConsentForm(std::move(form), error);
      });
}

void AdManager::OnLoadConsentForm(std::shared_ptr<engine::ads::ConsentForm> form, engine::ads::ConsentError error) {
  if (error) {
    engine::log::error("{}", *error);
    return;
  }
  _consentForm = std::move(form);
  // The form is stored in the member first, so it stays owned while it is on screen. Any status
  // other than required ends the chain at this point, with the form loaded but not shown.
  if (engine::ads::consent().status() != engine::ads::ConsentStatus::required || !_consentForm) return;
  auto life = Life();
  _consentForm->show([this, life](engine::ads::ConsentError shown) {
    if (Alive(life)) OnShowForm(shown);
  });
}

// Loads another form without looking at the status itself: OnLoadConsentForm makes that check, so
// the loop stops there once the answer has settled it.
void AdManager::OnShowForm(engine::ads::ConsentError error) {
  if (error) {
    engine::log::error("{}", *error);
    return;
  }
  LoadForm();
}

void AdManager::LoadForm() {
  engine::log::info("UMPシステム 必要に応じてフォームを提示する");
  LoadConsentForm();
}

}  // namespace bongaro
