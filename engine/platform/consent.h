#pragma once
// The user-consent platform the ad controller asks before any ad request. Callbacks arrive on the
// main thread from the frame loop, like those of the ads SDK.
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace engine::ads {

enum class ConsentStatus { unknown, required, not_required, obtained };
const char* consent_status_name(ConsentStatus status);

struct ConsentRequestParameters {
  bool tag_for_under_age_of_consent = false;
  std::string text() const;
};

using ConsentError = std::optional<std::string>;

class ConsentForm {
 public:
  virtual ~ConsentForm() = default;
  // on_dismissed runs when the person has answered or closed the form (or it failed to show).
  virtual void show(std::function<void(ConsentError error)> on_dismissed) = 0;
};

class ConsentPlatform {
 public:
  virtual ~ConsentPlatform() = default;
  virtual void update(const ConsentRequestParameters& parameters, std::function<void(ConsentError error)> on_done) = 0;
  virtual ConsentStatus status() const = 0;
  virtual bool form_available() const = 0;
  virtual void load_form(std::function<void(std::shared_ptr<ConsentForm> form, ConsentError error)> on_done) = 0;
};

ConsentPlatform& consent();
void set_consent(std::shared_ptr<ConsentPlatform> platform);

}  // namespace engine::ads
