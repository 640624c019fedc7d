/*
 * Turns a script's text into commands line by line: cut the comment, trim, split off the first
 * word, check its argument, append. The first bad line ends parsing with an error and an empty
 * list, so a caller never gets half a script. Words not handled here go to parse_ad_command, which
 * fills the same command object.
 */
#include "app/bongaro/script.h"

#include <charconv>
#include <cmath>
#include <sstream>

#include "engine/ui/keys.h"

namespace bongaro::app {
namespace {

std::string trim(const std::string& s) {
  auto b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  auto e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

}  // namespace

ScriptParse parse_script(const std::string& text) {
  using Kind = ScriptCommand::Kind;
  ScriptParse out;
  std::istringstream in(text);
  std::string raw;
  int line_no = 0;
  while (std::getline(in, raw)) {
    // Blank and comment lines count too, so numbers match the script's own.
    ++line_no;
    std::string line = raw;
    // A '#' cuts anywhere, even inside an argument, so object names and file paths can't contain
    // one.
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    line = trim(line);
    if (line.empty()) continue;
    auto space = line.find_first_of(" \t");
    std::string word = line.substr(0, space);
    // Only the first blank splits: "press Big Button" gives the argument "Big Button".
    std::string arg = space == std::string::npos ? std::string() : trim(line.substr(space));
    auto fail = [&](const std::string& why) {
      out.error = "line " + std::to_string(line_no) + ": " + why + ": " + trim(raw);
      out.commands.clear();
      return out;
    };
    // The quit kind is a placeholder; every accepted branch sets its own.
    ScriptCommand c{Kind::quit, 0, -1, -1, {}, line_no};
    if (word == "wait") {
      char* end = nullptr;
      float s = arg.empty() ? -1 : std::strtof(arg.c_str(), &end);
      // The empty test must come first, as `end` is still null then. "1.5s" fails because `end`
      // stops at the s; strtof accepts "inf" and "nan", hence isfinite.
      if (arg.empty() || *end != '\0' || !std::isfinite(s) || s < 0) return fail("wait needs seconds (0 or more)");
      c.kind = Kind::wait;
      c.seconds = s;
    } else if (word == "press") {
      if (arg.empty()) return fail("press needs an object name or path");
      c.kind = Kind::press;
      c.text = arg;
    } else if (word == "tap" || word == "down" || word == "up") {
      int pad = -1;
      auto [p, ec] = std::from_chars(arg.data(), arg.data() + arg.size(), pad);
      // The whole argument must be consumed: "7x" parses 7 but leaves `p` at the x, so it is
      // refused.
      if (arg.empty() || ec != std::errc() || p != arg.data() + arg.size() || pad < 0 || pad > 14)
        return fail(word + " needs a pad number from 0 to 14");
      c.kind = word == "tap" ? Kind::tap : word == "down" ? Kind::down : Kind::up;
      c.pad = pad;
    } else if (word == "key") {
      // A letter by its place on a US keyboard, or one of the named keys.
      if (arg.size() == 1 && arg[0] >= 'a' && arg[0] <= 'z') {
        c.scancode = engine::ui::scancode::letter(arg[0]);
      } else if (arg == "space" || arg == "enter" || arg == "escape") {
        c.scancode = arg == "space" ? engine::ui::scancode::space
                     : arg == "enter" ? engine::ui::scancode::enter
                                      : engine::ui::scancode::escape;
      } else {
        return fail("key needs a letter a-z, space, enter or escape");
      }
      c.kind = Kind::key;
    } else if (word == "screenshot") {
      if (arg.empty()) return fail("screenshot needs a file");
      c.kind = Kind::screenshot;
      c.text = arg;
    } else if (word == "background" || word == "foreground" || word == "offline" || word == "online" ||
               word == "quit") {
      if (!arg.empty()) return fail(word + " takes no argument");
      c.kind = word == "background" ? Kind::background
               : word == "foreground" ? Kind::foreground
               : word == "offline"    ? Kind::offline
               : word == "online"     ? Kind::online
                                      : Kind::quit;
    } else if (std::string why; parse_ad_command(word, arg, c, why)) {
      if (!why.empty()) return fail(why);
    } else {
      return fail("unknown command '" + word + "'");
    }
    out.commands.push_back(std::move(c));
  }
  return out;
}

}  // namespace bongaro::app
