#pragma once
// A picture read back from a renderer: 8-bit RGB, rows top to bottom, tightly packed.
#include <array>
#include <cstdint>
#include <vector>

namespace engine {

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 3

  bool empty() const { return width <= 0 || height <= 0; }
  std::array<std::uint8_t, 3> at(int x, int y) const {
    std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
    return {pixels[i], pixels[i + 1], pixels[i + 2]};
  }
};

}  // namespace engine
