/*
 * Turns script text into a list of commands, or into one error naming the first bad line.
 * parse_script cuts the text into lines, strips comments and blanks, and splits a line into a word
 * and its argument. parse_command picks the command by its word and checks the argument, handing
 * some words on to parse_slide, parse_key or parse_ad_command. Reasons for refusal travel back as
 * strings, where empty means success. Nothing runs here: object paths are checked for form but not
 * looked up.
 */
#include "app/bongaro/script.h"

#include <charconv>
#include <cmath>
#include <sstream>
#include <utility>

#include "app/bongaro/script_paths.h"
#include "engine/ui/keys.h"

namespace bongaro::app {
namespace {

// Carriage returns count as blanks, so a script saved with Windows line endings parses the same.
std::string trim(const std::string& s) {
  auto b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  auto e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

int named_key(const std::string& name) {
  namespace sc = engine::ui::scancode;
  static const std::pair<const char*, int> keys[] = {{"space", sc::space}, {"enter", sc::enter}, {"escape", sc::escape},
                                                     {"tab", sc::tab},     {"left", sc::left},   {"right", sc::right},
                                                     {"up", sc::up},       {"down", sc::down}};
  for (const auto& [n, code] : keys)
    if (name == n) return code;
  return -1;
}

// "slide PATH VALUE": the path may hold blanks, so the value is the last word.
std::string parse_slide(const std::string& arg, ScriptCommand& c) {
  // arg comes already trimmed, so the last blank parts path from value: "panel/my slider 0.5"
  // gives "panel/my slider" and 0.5. A single word leaves value empty and is refused.
  const auto last = arg.find_last_of(" \t");
  std::string value = last == std::string::npos ? std::string() : arg.substr(last + 1);
  std::string path = last == std::string::npos ? arg : trim(arg.substr(0, last));
  char* end = nullptr;
  // end stays null when value is empty, so the test below must check value.empty() before it reads
  // *end. The x in "0.5x" fails the end check, and isfinite refuses "inf" and "nan", which strtof
  // accepts.
  const float v = value.empty() ? 0 : std::strtof(value.c_str(), &end);
  if (path.empty() || value.empty() || *end != '\0' || !std::isfinite(v))
    return "slide needs an object name or path and a value";
  if (std::string why = check_script_path(path); !why.empty()) return why;
  c.kind = ScriptCommand::Kind::slide;
  c.text = path;
  c.value = v;
  return {};
}

// A letter by its place on a US keyboard, or one of the named keys.
std::string parse_key(const std::string& arg, ScriptCommand& c) {
  if (arg.size() == 1 && arg[0] >= 'a' && arg[0] <= 'z') {
    c.scancode = engine::ui::scancode::letter(arg[0]);
  } else if (int named = named_key(arg); named >= 0) {
    c.scancode = named;
  } else {
    return "key needs a letter a-z, space, enter, escape, tab, left, right, up or down";
  }
  c.kind = ScriptCommand::Kind::key;
  return {};
}

// Fills c from one command's word and argument; the reason it cannot, or empty.
std::string parse_command(const std::string& word, const std::string& arg, ScriptCommand& c) {
  using Kind = ScriptCommand::Kind;
  if (word == "wait") {
    char* end = nullptr;
    float s = arg.empty() ? -1 : std::strtof(arg.c_str(), &end);
    if (arg.empty() || *end != '\0' || !std::isfinite(s) || s < 0) return "wait needs seconds (0 or more)";
    c.kind = Kind::wait;
    c.seconds = s;
  } else if (word == "press" || word == "toggle") {
    if (arg.empty()) return word + " needs an object name or path";
    if (std::string why = check_script_path(arg); !why.empty()) return why;
    c.kind = word == "press" ? Kind::press : Kind::toggle;
    c.text = arg;
  } else if (word == "slide") {
    return parse_slide(arg, c);
  } else if (word == "tap" || word == "down" || word == "up") {
    int pad = -1;
    // from_chars skips no blanks and stops at the first character that is not a digit: "3x" leaves
    // p short of the end and is refused.
    auto [p, ec] = std::from_chars(arg.data(), arg.data() + arg.size(), pad);
    if (arg.empty() || ec != std::errc() || p != arg.data() + arg.size() || pad < 0 || pad > 14)
      return word + " needs a pad number from 0 to 14";
    c.kind = word == "tap" ? Kind::tap : word == "down" ? Kind::down : Kind::up;
    c.pad = pad;
  } else if (word == "key") {
    return parse_key(arg, c);
  } else if (word == "screenshot") {
    if (arg.empty()) return "screenshot needs a file";
    c.kind = Kind::screenshot;
    c.text = arg;
  } else if (word == "background" || word == "foreground" || word == "offline" || word == "online" ||
             word == "quit") {
    if (!arg.empty()) return word + " takes no argument";
    c.kind = word == "background" ? Kind::background
             : word == "foreground" ? Kind::foreground
             : word == "offline"    ? Kind::offline
             : word == "online"     ? Kind::online
                                    : Kind::quit;
  } else if (std::string why; parse_ad_command(word, arg, c, why)) {
    // The call returns true for a bad argument too; why is empty when the argument was good, so
    // this line also reports success.
    return why;
  } else {
    return "unknown command '" + word + "'";
  }
  return {};
}

}  // namespace

ScriptParse parse_script(const std::string& text) {
  ScriptParse out;
  std::istringstream in(text);
  std::string raw;
  int line_no = 0;
  while (std::getline(in, raw)) {
    ++line_no;
    std::string line = raw;
    // The first # cuts the line wherever it stands, so no argument, not even a screenshot's file
    // name, can hold one.
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    line = trim(line);
    if (line.empty()) continue;
    auto space = line.find_first_of(" \t");
    std::string word = line.substr(0, space);
    std::string arg = space == std::string::npos ? std::string() : trim(line.substr(space));
    // quit is a placeholder kind: parse_command sets the real one on success, and on failure c is
    // dropped.
    ScriptCommand c{ScriptCommand::Kind::quit, 0, -1, -1, {}, line_no};
    if (std::string why = parse_command(word, arg, c); !why.empty()) {
      out.error = "line " + std::to_string(line_no) + ": " + why + ": " + trim(raw);
      out.commands.clear();
      return out;
    }
    out.commands.push_back(std::move(c));
  }
  return out;
}

}  // namespace bongaro::app
