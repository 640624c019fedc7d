#pragma once
// A single-line text field. A click focuses it; the platform then feeds it text (UTF-8, IME
// results included) and editing keys through the free functions below; pressing elsewhere, Enter
// or deactivating it ends the edit.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/weak_ref.h"
#include "engine/ui/selectable.h"

namespace engine::ui {

class Label;

class InputField : public ComponentOf<InputField, Selectable> {
 public:
  // Most characters (Unicode code points) the text may hold; 0: no limit.
  int character_limit = 0;
  std::vector<std::function<void(const std::string&)>> on_value_changed;
  std::vector<std::function<void(const std::string&)>> on_end_edit;
  // Optional parts kept in step for the renderer: the label shows the text, the placeholder is shown
  // while the text is empty.
  WeakRef<Label> text_label;
  WeakRef<Object> placeholder;

  const std::string& text() const { return text_; }
  // Cut to the limit (and to valid UTF-8); notifies when it changed.
  void set_text(std::string_view text);
  void set_text_without_notify(std::string_view text);

  bool is_focused() const;
  // Starts editing (when the field can be used); ends the edit of any other field first.
  bool focus();
  // Ends editing and runs on_end_edit with the text.
  void end_edit();

  // Editing input, used while focused (the free functions below route platform input here).
  void insert(std::string_view utf8);
  void backspace();

  void on_pointer_click(const PointerEvent&) override { focus(); }
  void on_enable() override { show(); }
  void on_disable() override;
  void on_destroy() override;
  void remap(const CloneMap& map) override;

 private:
  void assign(std::string text, bool notify);
  void show();
  std::string text_;
};

// The field being edited, or null.
InputField* focused_input_field();
// Platform text and key input, delivered to the focused field (ignored when none is).
// Text that is not valid UTF-8 is refused with a warning; control characters are dropped.
void send_text_input(std::string_view utf8);
void send_backspace();
void send_submit();  // Enter / the keyboard's done key: ends the edit

// UTF-8 helpers: the number of code points (-1 when the text is not valid UTF-8), and the text cut
// after `max_code_points` code points.
int utf8_length(std::string_view text);
std::string_view utf8_prefix(std::string_view text, int max_code_points);

}  // namespace engine::ui
