/*
 * Builds and caches the corner textures. On the first call for a radius, get() works out one
 * quarter circle in memory, mirrors it into four textures and stores the set; later calls are a
 * map lookup. The textures belong to this object, which must be destroyed before the renderer,
 * since SDL frees a renderer's textures along with it.
 */
#include "engine/sdl/corner_masks.h"

#include <cmath>
#include <vector>

namespace engine::sdl {

CornerMasks::~CornerMasks() {
  for (auto& [radius, set] : masks_)
    for (SDL_Texture* t : set)
      if (t) SDL_DestroyTexture(t);
}

SDL_Texture* CornerMasks::get(int radius, Corner corner) {
  if (radius < 1 || radius > kMaxRadius) return nullptr;
  auto it = masks_.find(radius);
  if (it == masks_.end()) {
    std::array<SDL_Texture*, 4> set{};
    // Coverage of the top-left corner (the circle's centre at the square's lower-right), sampled
    // 4 x 4 per pixel; the other corners are its mirror images.
    constexpr int kSub = 4;
    const float r = static_cast<float>(radius);
    std::vector<Uint8> coverage(static_cast<std::size_t>(radius) * static_cast<std::size_t>(radius));
    for (int y = 0; y < radius; ++y)
      for (int x = 0; x < radius; ++x) {
        int inside = 0;
        for (int sy = 0; sy < kSub; ++sy)
          for (int sx = 0; sx < kSub; ++sx) {
            // Distance from the circle's centre to the middle of a sample cell. For radius 1 the
            // offsets are 0.875, 0.625, 0.375 and 0.125 on each axis; 13 of the 16 samples fall
            // inside, giving 13 * 255 / 16 = 207.
            float dx = r - (static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) / kSub);
            float dy = r - (static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) / kSub);
            if (dx * dx + dy * dy <= r * r) ++inside;
          }
        coverage[static_cast<std::size_t>(y * radius + x)] = static_cast<Uint8>(inside * 255 / (kSub * kSub));
      }
    std::vector<Uint32> pixels(coverage.size());
    for (int c = 0; c < 4; ++c) {
      // The index follows the order of Corner: 1 and 2 are the right corners, 2 and 3 the bottom
      // ones. Reordering the enum would hand out the wrong mirror image.
      const bool flip_x = c == 1 || c == 2, flip_y = c == 2 || c == 3;
      for (int y = 0; y < radius; ++y)
        for (int x = 0; x < radius; ++x) {
          int sx = flip_x ? radius - 1 - x : x, sy = flip_y ? radius - 1 - y : y;
          pixels[static_cast<std::size_t>(y * radius + x)] =
              (Uint32{coverage[static_cast<std::size_t>(sy * radius + sx)]} << 24) | 0x00FFFFFFu;
        }
      SDL_Texture* t = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, radius, radius);
      if (t) {
        SDL_UpdateTexture(t, nullptr, pixels.data(), radius * 4);
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
      }
      // A texture that could not be made is stored as null, so get() may return null for a radius
      // in range too.
      set[static_cast<std::size_t>(c)] = t;
    }
    it = masks_.emplace(radius, set).first;
  }
  return it->second[static_cast<std::size_t>(corner)];
}

}  // namespace engine::sdl
