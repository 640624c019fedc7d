#pragma once
// Appending triangles to a vertex batch, cut to a guard rectangle around the target. Renderers take
// positions as integers (the software one as fixed point), so a corner far outside the target — a
// face next to the camera, a UI element scaled up a thousandfold — would overflow; cutting keeps what
// shows and interpolates colour and texture coordinates along the cut.
#include <SDL2/SDL.h>

#include <vector>

namespace engine::sdl {

// The target rectangle grown by a margin that hides the cut edges.
SDL_FRect guard_rect(int width, int height);

void push_triangle(std::vector<SDL_Vertex>& out, const SDL_Vertex& a, const SDL_Vertex& b, const SDL_Vertex& c,
                   const SDL_FRect& guard);

}  // namespace engine::sdl
