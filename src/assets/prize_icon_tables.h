#pragma once
// The icon tables of the barrel prizes that collection screens show: sprite names by instrument
// sound id and by visual-effect id (the pictures themselves are drawn with the other icons).
#include <string>
#include <vector>

namespace bongaro::assets {

// "icon_sound0" .. "icon_sound11".
const std::vector<std::string>& sound_icon_table();
// "icon_prop0" .. "icon_prop2".
const std::vector<std::string>& prop_icon_table();

}  // namespace bongaro::assets
