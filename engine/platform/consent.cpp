/*
 * Holds the consent platform in use and a default for which consent is not required. The default
 * reports a successful update but has no form, so load_form() ends in an error. Both answers
 * arrive through post_to_main, after the call that asked for them.
 */
#include "engine/platform/consent.h"

#include "engine/platform/main_thread.h"

namespace engine::ads {
namespace {

// Until the application sets one: nothing to ask.
class NoConsentNeeded final : public ConsentPlatform {
 public:
  void update(const ConsentRequestParameters&, std::function<void(ConsentError)> on_done) override {
    platform::post_to_main([on_done] {
      // nullopt means the update succeeded.
      if (on_done) on_done(std::nullopt);
    });
  }
  ConsentStatus status() const override { return ConsentStatus::not_required; }
  bool form_available() const override { return false; }
  void load_form(std::function<void(std::shared_ptr<ConsentForm>, ConsentError)> on_done) override {
    platform::post_to_main([on_done] {
      if (on_done) on_done(nullptr, "no consent form on this platform");
    });
  }
};

std::shared_ptr<ConsentPlatform>& current() {
  static std::shared_ptr<ConsentPlatform> p = std::make_shared<NoConsentNeeded>();
  return p;
}

}  // namespace

const char* consent_status_name(ConsentStatus status) {
  switch (status) {
    case ConsentStatus::unknown: return "unknown";
    case ConsentStatus::required: return "required";
    case ConsentStatus::not_required: return "not required";
    case ConsentStatus::obtained: return "obtained";
  }
  // Reached only by a value outside the enumerators. Without a default case, compilers can warn
  // when a new status is not handled above.
  return "unknown";
}

std::string ConsentRequestParameters::text() const {
  return std::string("ConsentRequestParameters{TagForUnderAgeOfConsent=") +
         (tag_for_under_age_of_consent ? "true" : "false") + "}";
}

// The reference is valid while that platform stays set, so fetch it anew after set_consent().
ConsentPlatform& consent() { return *current(); }
void set_consent(std::shared_ptr<ConsentPlatform> p) {
  current() = p ? std::move(p) : std::make_shared<NoConsentNeeded>();
}

}  // namespace engine::ads
