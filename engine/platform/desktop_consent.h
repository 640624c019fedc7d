#pragma once
// The desktop's consent platform. Whether consent is required comes from the build or the command
// line; the answer (accept or decline: both settle it) is kept in the platform's own preference
// key. While the form is shown the game draws it (form_showing()) and passes the answer back.
#include <functional>
#include <memory>

#include "engine/platform/consent.h"

namespace engine::ads {

class DesktopConsent final : public ConsentPlatform, public std::enable_shared_from_this<DesktopConsent> {
 public:
  static constexpr const char* kAnswerKey = "platform.consent.answer";  // "accepted" or "declined"

  explicit DesktopConsent(bool required) : required_(required) {}

  bool form_showing() const { return static_cast<bool>(dismiss_); }
  // The person's answer to the shown form; false when no form is shown.
  bool accept() { return answer("accepted"); }
  bool decline() { return answer("declined"); }
  // Accepted: ads may be personalised (house ads never are).
  bool personalised() const;

  void update(const ConsentRequestParameters& parameters, std::function<void(ConsentError)> on_done) override;
  ConsentStatus status() const override;
  bool form_available() const override;
  void load_form(std::function<void(std::shared_ptr<ConsentForm>, ConsentError)> on_done) override;

 private:
  class Form;
  bool answer(const char* value);
  bool answered() const;

  bool required_;
  bool updated_ = false;
  std::function<void(ConsentError)> dismiss_;
};

}  // namespace engine::ads
