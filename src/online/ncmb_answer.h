#pragma once
// The answer shapes every data-store caller reads: the common part of a stored object and the
// answer of a query.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace bongaro {

struct NCMBData {
  std::string objectId;
  std::string createDate;
  std::string updateDate;
};

struct NCMBDatas {
  int count = 0;  // every query asks for it
  std::vector<NCMBData> results;
};

namespace ncmb {

NCMBData read_data(const nlohmann::json& object);
NCMBDatas read_datas(const nlohmann::json& object);

// From the answer text; nullopt and a reason in `error` when it is not a JSON object.
std::optional<NCMBData> parse_data(std::string_view text, std::string* error = nullptr);
std::optional<NCMBDatas> parse_datas(std::string_view text, std::string* error = nullptr);

}  // namespace ncmb
}  // namespace bongaro
