#pragma once
// A frame's UI drawing kept as a list before it reaches the renderer, so it can be compared with
// the last frame's list and drawn again over only part of the target. What a texture shows is told
// by a serial besides its address: an address can come back for a new texture after one is freed.
#include <SDL2/SDL.h>

#include <cstdint>
#include <span>
#include <vector>

#include "engine/sdl/damage_tiles.h"

namespace engine::sdl {

// A serial no texture had before, for a texture whose pixels are new.
std::uint64_t next_texture_serial();

struct DrawOp {
  enum class Kind : std::uint8_t { fill, copy, geometry };
  Kind kind = Kind::fill;
  SDL_BlendMode blend = SDL_BLENDMODE_NONE;  // fill, and geometry without a texture
  bool in_canvas = false;                    // cut to the canvas (world labels)
  SDL_Color color{};                         // fill colour; copy colour and alpha mod
  SDL_Texture* texture = nullptr;
  std::uint64_t serial = 0;
  SDL_Rect src{};
  SDL_FRect dst{};
  std::uint32_t first = 0, count = 0;  // geometry vertices
  // Set when recorded: the target pixels it may touch, and whether it is a copy the renderer
  // stretches (cut by a clip, a stretched copy samples its picture differently).
  SDL_Rect box{};
  bool stretched = false;
};

class DrawOps {
 public:
  // Starts a frame's list for a target of `width` x `height` pixels; the last one is kept to compare.
  void begin(int width, int height);
  void fill(SDL_BlendMode blend, SDL_Color color, const SDL_FRect& dst);
  void copy(SDL_Texture* texture, std::uint64_t serial, SDL_Color mod, const SDL_Rect& src, const SDL_FRect& dst);
  void geometry(SDL_Texture* texture, std::uint64_t serial, SDL_BlendMode blend, std::span<const SDL_Vertex> vertices);
  // What follows is cut to the canvas (true) or not (false).
  void set_in_canvas(bool in_canvas) { in_canvas_ = in_canvas; }

  // Marks where this frame's list and the last one draw differently (everything without a last
  // one, or on another target size).
  void mark_changes(DamageTiles& tiles) const;
  // Grows `tiles` until every stretched copy they touch lies wholly inside them. False when one
  // reaches out of `area` (the canvas), where it cannot be drawn whole.
  bool widen_for_stretched(DamageTiles& tiles, const SDL_Rect& area) const;
  // Draws the list. With `rects`, only inside them (which must lie inside the canvas and not overlap;
  // stretched copies touching them must lie wholly inside), else everything, cut as recorded.
  void draw(SDL_Renderer* renderer, const SDL_Rect& canvas, const std::vector<SDL_Rect>* rects) const;

  std::span<const DrawOp> ops() const { return ops_; }
  // This frame's list is not to be compared with next time (the target does not keep what it drew).
  void forget() { drawn_valid_ = false; }

 private:
  void add(DrawOp op);
  void draw_op(SDL_Renderer* renderer, const DrawOp& op) const;
  bool same(const DrawOp& a, const std::vector<SDL_Vertex>& av, const DrawOp& b,
            const std::vector<SDL_Vertex>& bv) const;

  std::vector<DrawOp> ops_, previous_;
  std::vector<SDL_Vertex> vertices_, previous_vertices_;
  int width_ = 0, height_ = 0, previous_width_ = -1, previous_height_ = -1;
  bool in_canvas_ = false;
  bool previous_valid_ = false, drawn_valid_ = false;
};

}  // namespace engine::sdl
