/*
 * Turns the backend's JSON answers into NCMBData and NCMBDatas. The parse functions fail just on
 * text that is no JSON object; the read functions fill absent members with defaults.
 */
#include "src/online/ncmb_answer.h"

#include "src/online/ncmb_json.h"

namespace bongaro::ncmb {

NCMBData read_data(const nlohmann::json& object) {
  return {string_member(object, "objectId"), string_member(object, "createDate"), string_member(object, "updateDate")};
}

NCMBDatas read_datas(const nlohmann::json& object) {
  return {int_member(object, "count"), list_member<NCMBData>(object, "results", read_data)};
}

// So "{}" succeeds with three empty strings, while "[]" gives nullopt.
std::optional<NCMBData> parse_data(std::string_view text, std::string* error) {
  auto object = parse_object(text, error);
  if (!object) return std::nullopt;
  return read_data(*object);
}

std::optional<NCMBDatas> parse_datas(std::string_view text, std::string* error) {
  auto object = parse_object(text, error);
  if (!object) return std::nullopt;
  return read_datas(*object);
}

}  // namespace bongaro::ncmb
