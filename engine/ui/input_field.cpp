/*
 * Edits the text of the one focused field, which is held by a single shared weak reference.
 * Platform text and keys go through the free functions to that field, and are ignored when there
 * is none. Typing, erasing and setting text each build a complete new string and hand it to
 * assign(), which checks, cuts, stores and shows it before listeners hear of it.
 */
#include "engine/ui/input_field.h"

#include "engine/core/clone_map.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/ui/graphic.h"

namespace engine::ui {
namespace {

WeakRef<InputField>& focused() {
  static WeakRef<InputField> field;
  return field;
}

// Length of the UTF-8 sequence starting at s[i], or 0 when it is malformed (overlong forms,
// surrogates and values above U+10FFFF included).
std::size_t sequence_length(std::string_view s, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = byte(i);
  std::size_t n;
  std::uint32_t cp;
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) { n = 2; cp = c & 0x1F; }
  else if ((c & 0xF0) == 0xE0) { n = 3; cp = c & 0x0F; }
  else if ((c & 0xF8) == 0xF0) { n = 4; cp = c & 0x07; }
  else return 0;
  // Must come before the loop below, which would otherwise read past the end of a cut-off
  // sequence.
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  // The smallest code point that needs each length, indexed by n. The bytes C0 80 decode to 0 with
  // n = 2, below 0x80, so that overlong form is refused.
  static constexpr std::uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

void notify(const std::vector<std::function<void(const std::string&)>>& listeners, const std::string& text,
            const char* what) {
  // A listener may change the list or destroy the field: call a copy, with a copy of the text.
  auto copy = listeners;
  std::string value = text;
  for (auto& f : copy) {
    if (!f) continue;
    // Caught per listener, so one that throws a std::exception does not keep the later ones from
    // running.
    try {
      f(value);
    } catch (const std::exception& e) {
      log::error("input field {} listener threw: {}", what, e.what());
    }
  }
}

}  // namespace

int utf8_length(std::string_view text) {
  int count = 0;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = sequence_length(text, i);
    if (n == 0) return -1;
    i += n;
    ++count;
  }
  return count;
}

// Cuts only between whole sequences and stops early at a malformed one. The result is a view into
// the caller's text, so it must not outlive it.
std::string_view utf8_prefix(std::string_view text, int max_code_points) {
  std::size_t i = 0;
  for (int count = 0; i < text.size() && count < max_code_points; ++count) {
    std::size_t n = sequence_length(text, i);
    if (n == 0) break;
    i += n;
  }
  return text.substr(0, i);
}

// Invalid text leaves the field as it was; it is not trimmed to its valid part.
void InputField::assign(std::string text, bool notify_change) {
  if (utf8_length(text) < 0) {
    log::warn("input field: text that is not valid UTF-8 refused");
    return;
  }
  if (character_limit > 0) text = std::string(utf8_prefix(text, character_limit));
  // Compared after the cut, so typing into a full field tells nobody: with a limit of 3, "abc"
  // plus "d" is cut back to "abc".
  if (text == text_) return;
  text_ = std::move(text);
  show();
  // Stays last, because a listener may destroy this field.
  if (notify_change) notify(on_value_changed, text_, "value-changed");
}

void InputField::set_text(std::string_view text) { assign(std::string(text), true); }
void InputField::set_text_without_notify(std::string_view text) { assign(std::string(text), false); }

bool InputField::is_focused() const { return focused().get() == this; }

bool InputField::focus() {
  if (is_focused()) return true;
  if (!is_interactable()) return false;
  // The other field's end-edit listeners run before the focus moves here.
  if (InputField* other = focused().get()) other->end_edit();
  focused() = WeakRef<InputField>(this);
  return true;
}

void InputField::end_edit() {
  if (!is_focused()) return;
  // Cleared before the listeners run, so one that calls end_edit() again returns at once and is
  // not notified twice.
  focused().reset();
  notify(on_end_edit, text_, "end-edit");
}

void InputField::insert(std::string_view utf8) {
  if (!is_focused() || !is_interactable()) return;
  if (utf8_length(utf8) < 0) {
    log::warn("input field: text input that is not valid UTF-8 refused");
    return;
  }
  std::string clean;
  clean.reserve(utf8.size());
  // Filtering single bytes cannot split a character, since every byte of a multi-byte UTF-8
  // sequence is 0x80 or above. "a", newline, "b" becomes "ab".
  for (char c : utf8)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) clean.push_back(c);
  if (clean.empty()) return;
  assign(text_ + clean, true);
}

void InputField::backspace() {
  if (!is_focused() || !is_interactable() || text_.empty()) return;
  // Steps back over continuation bytes to the lead byte, removing one code point. For the bytes 61
  // C3 A9, i goes from 2 to 1 and only 61 is kept.
  std::size_t i = text_.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(text_[i]) & 0xC0) == 0x80) --i;
  assign(text_.substr(0, i), true);
}

void InputField::show() {
  if (Label* label = text_label.get()) label->text = text_;
  if (Object* p = placeholder.get()) p->set_active(text_.empty());
}

void InputField::on_disable() { end_edit(); }

// Gives up the focus without running the end-edit listeners, unlike on_disable().
void InputField::on_destroy() {
  if (is_focused()) focused().reset();
}

void InputField::remap(const CloneMap& map) {
  text_label = map.map(text_label);
  placeholder = map.map(placeholder);
}

InputField* focused_input_field() { return focused().get(); }

void send_text_input(std::string_view utf8) {
  if (InputField* f = focused().get()) f->insert(utf8);
}

void send_backspace() {
  if (InputField* f = focused().get()) f->backspace();
}

void send_submit() {
  if (InputField* f = focused().get()) f->end_edit();
}

}  // namespace engine::ui
