/*
 * Lists the sound and prop icons' sprite names by id, each table filled on first request by the
 * naming functions that registration also uses, then kept unchanged for the rest of the program.
 */
#include "src/assets/prize_icon_tables.h"

#include "src/assets/icons.h"

namespace bongaro::assets {
namespace {

std::vector<std::string> table(int count, std::string (*name)(int)) {
  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) names.push_back(name(i));
  return names;
}

}  // namespace

const std::vector<std::string>& sound_icon_table() {
  static const std::vector<std::string> names = table(kSoundIconCount, sound_icon_name);
  return names;
}

const std::vector<std::string>& prop_icon_table() {
  static const std::vector<std::string> names = table(kPropIconCount, prop_icon_name);
  return names;
}

}  // namespace bongaro::assets
