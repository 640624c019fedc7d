#pragma once
// Scripts for headless and demo runs: one command a line, "#" starts a comment.
#include <optional>
#include <string>
#include <vector>

namespace bongaro::app {

struct ScriptCommand {
  enum class Kind {
    wait, press, toggle, slide, tap, down, up, key, background, foreground, offline, online, screenshot, quit, ad, consent
  };
  Kind kind;
  float seconds = 0;   // wait
  int pad = -1;        // tap, down, up
  int scancode = -1;   // key: the key's position
  std::string text;    // press, toggle, slide: object name or path; screenshot: file; ad, consent: what to do
  int line = 0;        // 1-based line in the script
  float value = 0;     // slide
};

struct ScriptParse {
  std::vector<ScriptCommand> commands;
  std::string error;  // "line N: ..." for the first bad line; empty when every line is good
};

ScriptParse parse_script(const std::string& text);

// "ad watch", "ad close", "consent accept", "consent decline" (script_ads.cpp). False when `word`
// is none of these commands; otherwise fills `c`, or `why` for a bad argument.
bool parse_ad_command(const std::string& word, const std::string& arg, ScriptCommand& c, std::string& why);

}  // namespace bongaro::app
