/*
 * Exercises sliders, toggles and text fields mostly as a player would, through the shared pointer
 * dispatcher and the global text-input functions. Each test builds its elements on the fixture's
 * canvas, registers listeners that append to local vectors or counters, and compares the result
 * with an exact list, so an extra notification fails as surely as a missing one. State carries on
 * through a test body, so the order of steps matters. The UTF-8 helpers are checked on their own
 * at the end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/ui/fade_group.h"
#include "engine/ui/input_field.h"
#include "engine/ui/selectable.h"
#include "engine/ui/slider.h"
#include "ui_fixture.h"

namespace {

using engine::Object;
using engine::ui::InputField;
using engine::ui::Slider;
using engine::ui::Toggle;

class ControlsTest : public UiTest {};

TEST_F(ControlsTest, WholeNumberSliderSnapsAndNotifiesOnlyOnChange) {
  Object* o = image("volume", nullptr, {0, 0}, {400, 40});
  auto& s = o->add<Slider>();
  std::vector<float> seen;
  s.on_value_changed.push_back([&](float v) { seen.push_back(v); });
  // Neither this setter nor the next may notify here: the expected list starts with the 10 set
  // after them.
  s.set_max_value(10);
  s.set_whole_numbers(true);
  s.set_value(10);
  s.set_value(10);  // same value: no event
  s.set_value(3.4f);
  s.set_value(3.6f);
  s.set_value(-5);   // clamped
  s.set_value(99);   // clamped
  EXPECT_EQ(seen, (std::vector<float>{10, 3, 4, 0, 10}));
  // The value moves to 7 but the listener stays silent, so the count remains 5.
  s.set_value_without_notify(7);
  EXPECT_FLOAT_EQ(s.value(), 7);
  EXPECT_EQ(seen.size(), 5u);

  // Pressing and dragging along it (400 wide, centred): the far left is 0, 3/4 of the way is 7.5 -> 8.
  seen.clear();
  auto& d = engine::ui::pointer_dispatcher();
  d.pointer_down(at(-200, 0));
  d.pointer_move(at(100, 0));
  // (105 + 200) / 400 x 10 = 7.625, which rounds to the same 8 as the move before.
  d.pointer_move(at(105, 0));  // still rounds to 8: no event
  // The slider keeps following a pointer that has left its rect, because the press began on it;
  // 27.5 is then cut to the maximum of 10.
  d.pointer_move(at(900, 0));  // dragged past the end: clamped
  d.pointer_up(at(900, 0));
  EXPECT_EQ(seen, (std::vector<float>{0, 8, 10}));

  s.interactable = false;
  // This spot would give 0 if the press were accepted, so an unchanged 10 proves it was ignored.
  d.pointer_down(at(-200, 0));
  d.pointer_up(at(-200, 0));
  EXPECT_FLOAT_EQ(s.value(), 10);
}

TEST_F(ControlsTest, SliderKeepsItsFillAndHandlePlaced) {
  Object* o = image("slider", nullptr, {0, 0}, {400, 40});
  Object* fill = box("fill", o, {0, 0}, {0, 0});
  Object* handle = box("handle", o, {0, 0}, {20, 40});
  auto& s = o->add<Slider>();
  s.fill_rect = fill->get<engine::ui::RectTransform>();
  s.handle_rect = handle->get<engine::ui::RectTransform>();
  // The range is still the default here, in which 0.25 is also the fraction of the way along, so
  // it appears unchanged as the anchor.
  s.set_value(0.25f);
  EXPECT_FLOAT_EQ(fill->get<engine::ui::RectTransform>()->anchor_max.x, 0.25f);
  EXPECT_FLOAT_EQ(handle->get<engine::ui::RectTransform>()->anchor_min.x, 0.25f);

  // A copy drives its own parts, not the original's.
  Object* copy = engine::instantiate(*o, canvas);
  // The copy's fill and handle references must lead into its own subtree. Had they still pointed
  // at the original's parts, this call would push the original fill's anchor to 1.
  copy->get<Slider>()->set_value(1);
  EXPECT_FLOAT_EQ(fill->get<engine::ui::RectTransform>()->anchor_max.x, 0.25f);
  EXPECT_FLOAT_EQ(copy->find("fill")->get<engine::ui::RectTransform>()->anchor_max.x, 1);
}

TEST_F(ControlsTest, ToggleFlipsOnClickShowsItsCheckmarkAndObeysGroups) {
  Object* o = image("mask", nullptr, {0, 0}, {60, 60});
  Object* mark = box("check", o, {0, 0}, {40, 40});
  auto& t = o->add<Toggle>();
  t.checkmark = mark;
  std::vector<bool> seen;
  t.on_value_changed.push_back([&](bool on) { seen.push_back(on); });
  auto& d = engine::ui::pointer_dispatcher();
  d.pointer_down(at(0, 0));
  d.pointer_up(at(0, 0));
  EXPECT_TRUE(t.is_on());
  EXPECT_TRUE(mark->active_self());
  t.set_is_on(true);  // unchanged: no event
  t.set_is_on(false);
  EXPECT_FALSE(mark->active_self());
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));

  // The group sits on the toggle's own object, and that is enough to make toggle() refuse and
  // report false.
  o->add<engine::ui::FadeGroup>().interactable = false;
  EXPECT_FALSE(t.toggle());
  EXPECT_FALSE(t.is_on());
}

TEST_F(ControlsTest, InputFieldEditsWhileFocusedWithinItsLimit) {
  Object* o = image("name", nullptr, {0, 0}, {300, 60});
  Object* text = box("text", o, {0, 0}, {300, 60});
  auto& label = text->add<engine::ui::Label>();
  Object* placeholder = box("placeholder", o, {0, 0}, {300, 60});
  auto& f = o->add<InputField>();
  // The limit counts code points, not bytes: the three katakana typed below take 9 bytes but use
  // up only 3 of the 5.
  f.character_limit = 5;
  f.text_label = &label;
  f.placeholder = placeholder;
  std::vector<std::string> changed, ended;
  f.on_value_changed.push_back([&](const std::string& s) { changed.push_back(s); });
  f.on_end_edit.push_back([&](const std::string& s) { ended.push_back(s); });

  engine::ui::send_text_input("ignored");  // nothing focused yet
  EXPECT_EQ(f.text(), "");
  auto& d = engine::ui::pointer_dispatcher();
  d.pointer_down(at(0, 0));
  d.pointer_up(at(0, 0));
  ASSERT_TRUE(f.is_focused());

  engine::ui::send_text_input("ゴリラ");
  EXPECT_FALSE(placeholder->active_self());
  // Without the break this is "abcd"; 3 + 4 = 7 characters exceed the limit of 5, so "ab" fits and
  // "cd" is cut.
  engine::ui::send_text_input("ab\ncd");  // the line break is dropped; the limit keeps 5 characters
  EXPECT_EQ(f.text(), "ゴリラab");
  EXPECT_EQ(label.text, "ゴリラab");
  engine::ui::send_backspace();  // removes a whole character
  engine::ui::send_backspace();
  engine::ui::send_backspace();
  EXPECT_EQ(f.text(), "ゴリ");
  {
    engine::log::Capture log;
    // These are the first two bytes of a three-byte sequence. The input is refused as a whole and
    // logged, leaving the text as it was.
    engine::ui::send_text_input("\xE3\x82");  // cut-off UTF-8
    EXPECT_TRUE(log.contains("not valid UTF-8"));
  }
  EXPECT_EQ(f.text(), "ゴリ");

  // A press elsewhere ends the edit.
  d.pointer_down(at(0, 500));
  d.pointer_up(at(0, 500));
  EXPECT_FALSE(f.is_focused());
  EXPECT_EQ(ended, std::vector<std::string>{"ゴリ"});
  // One entry per real change: the refused bytes and the text sent without focus leave no trace.
  EXPECT_EQ(changed, (std::vector<std::string>{"ゴリラ", "ゴリラab", "ゴリラa", "ゴリラ", "ゴリ"}));
  engine::ui::send_text_input("x");
  EXPECT_EQ(f.text(), "ゴリ");
}

TEST_F(ControlsTest, InputFieldEndsEditingOnSubmitOrWhenHidden) {
  Object* o = image("field", nullptr, {0, 0}, {300, 60});
  auto& f = o->add<InputField>();
  int ends = 0;
  f.on_end_edit.push_back([&](const std::string&) { ++ends; });
  ASSERT_TRUE(f.focus());
  engine::ui::send_submit();
  EXPECT_EQ(ends, 1);
  ASSERT_TRUE(f.focus());
  // Hiding the object must end the edit and clear the global focus, or later text would go to a
  // field nobody can see.
  o->set_active(false);
  EXPECT_EQ(ends, 2);
  EXPECT_EQ(engine::ui::focused_input_field(), nullptr);
  EXPECT_FALSE(f.focus());  // inactive: cannot edit
}

TEST(Utf8, LengthAndPrefixCountCodePoints) {
  EXPECT_EQ(engine::ui::utf8_length("abc"), 3);
  EXPECT_EQ(engine::ui::utf8_length("ボンガロ祭"), 5);
  // The three malformed strings encode U+0000 in two bytes, U+D800 and U+110000. Each gives -1
  // instead of a partial count.
  EXPECT_EQ(engine::ui::utf8_length("\xC0\x80"), -1);          // overlong
  EXPECT_EQ(engine::ui::utf8_length("\xED\xA0\x80"), -1);      // surrogate
  EXPECT_EQ(engine::ui::utf8_length("\xF4\x90\x80\x80"), -1);  // above U+10FFFF
  EXPECT_EQ(engine::ui::utf8_prefix("ボンガロ祭", 2), "ボン");
  EXPECT_EQ(engine::ui::utf8_prefix("ab", 5), "ab");
}

}  // namespace
