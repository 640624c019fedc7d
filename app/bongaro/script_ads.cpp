/*
 * Recognises the script words ad and consent, reporting a bad argument through `why` while still
 * returning true.
 */
#include "app/bongaro/script.h"

namespace bongaro::app {

bool parse_ad_command(const std::string& word, const std::string& arg, ScriptCommand& c, std::string& why) {
  if (word == "ad") {
    if (arg != "watch" && arg != "close") why = "ad takes watch or close";
    c.kind = ScriptCommand::Kind::ad;
  } else if (word == "consent") {
    if (arg != "accept" && arg != "decline") why = "consent takes accept or decline";
    c.kind = ScriptCommand::Kind::consent;
  } else {
    return false;
  }
  // A good argument leaves `why` untouched, so it must arrive empty.
  c.text = arg;
  return true;
}

}  // namespace bongaro::app
