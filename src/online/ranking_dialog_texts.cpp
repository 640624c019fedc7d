/*
 * Builds festival titles around a number, as an English ordinal or as plain digits in Japanese.
 */
#include "src/online/ranking_dialog_texts.h"

#include "src/game/festival_calendar.h"

namespace bongaro {

std::string festival_title_eng(int num) { return "The " + ordinal_number(num) + " Chest Beating Festival"; }

std::string festival_title(int num) { return "第" + std::to_string(num) + "回ボンガロ祭"; }

}  // namespace bongaro
