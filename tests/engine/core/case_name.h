#pragma once
// Names parameterised cases after their `name` field, as gtest wants them (letters, digits, '_').
#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace engine::testing {

struct CaseName {
  template <class P>
  std::string operator()(const ::testing::TestParamInfo<P>& param) const {
    std::string n = param.param.name;
    for (char& ch : n)
      if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
  }
};

}  // namespace engine::testing
