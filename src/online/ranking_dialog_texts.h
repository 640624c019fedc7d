#pragma once
// Festival titles shared by the history rows and the ranking list.
#include <string>

namespace bongaro {

// "The 122nd Chest Beating Festival".
std::string festival_title_eng(int num);
// "第122回ボンガロ祭".
std::string festival_title(int num);

}  // namespace bongaro
