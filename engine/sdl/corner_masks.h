#pragma once
// Smooth quarter-circle coverage textures, one set of four (one per corner) per pixel radius, made
// on first use. Rounded rectangles that sit straight on the screen are drawn as three rectangles and
// these four corners: anti-aliased edges, and with the software renderer no scratch surfaces (which
// it takes for every blended triangle).
#include <SDL2/SDL.h>

#include <array>
#include <map>

namespace engine::sdl {

enum class Corner { top_left, top_right, bottom_right, bottom_left };

class CornerMasks {
 public:
  static constexpr int kMaxRadius = 512;

  explicit CornerMasks(SDL_Renderer* renderer) : renderer_(renderer) {}
  ~CornerMasks();
  CornerMasks(const CornerMasks&) = delete;
  CornerMasks& operator=(const CornerMasks&) = delete;

  // White with the coverage as alpha, `radius` pixels square; null outside 1..kMaxRadius.
  SDL_Texture* get(int radius, Corner corner);

 private:
  SDL_Renderer* renderer_;
  std::map<int, std::array<SDL_Texture*, 4>> masks_;
};

}  // namespace engine::sdl
