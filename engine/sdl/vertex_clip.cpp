/*
 * Cuts triangles against the four sides of a rectangle, one side at a time, and appends what is
 * left to the batch as a fan. push_triangle passes triangles that lie wholly inside straight
 * through. The rest go through four clip passes that alternate between two fixed buffers, with mix
 * making the new corners. No state is kept between calls.
 */
#include "engine/sdl/vertex_clip.h"

#include <cmath>

namespace engine::sdl {
namespace {

// Each cut adds at most one corner to a convex polygon, so 3 + 4 = 7 corners fit; clip relies on
// this size.
constexpr int kMaxPolygon = 9;  // a triangle cut by four edges

// Worked in double: corners can be millions of pixels out, where float steps are too coarse.
SDL_Vertex mix(const SDL_Vertex& a, const SDL_Vertex& b, double t) {
  auto at = [t](double x, double y) { return x + (y - x) * t; };
  auto channel = [&](Uint8 x, Uint8 y) { return static_cast<Uint8>(std::lround(at(x, y))); };
  SDL_Vertex v;
  v.position = {static_cast<float>(at(a.position.x, b.position.x)), static_cast<float>(at(a.position.y, b.position.y))};
  v.color = {channel(a.color.r, b.color.r), channel(a.color.g, b.color.g), channel(a.color.b, b.color.b),
             channel(a.color.a, b.color.a)};
  v.tex_coord = {static_cast<float>(at(a.tex_coord.x, b.tex_coord.x)), static_cast<float>(at(a.tex_coord.y, b.tex_coord.y))};
  return v;
}

// Keeps the side where sign * (coordinate - limit) <= 0.
int clip(const SDL_Vertex* in, int n, bool use_x, float limit, float sign, SDL_Vertex* out) {
  int m = 0;
  for (int i = 0; i < n; ++i) {
    const SDL_Vertex& a = in[i];
    const SDL_Vertex& b = in[(i + 1) % n];
    double da = sign * (static_cast<double>(use_x ? a.position.x : a.position.y) - limit);
    double db = sign * (static_cast<double>(use_x ? b.position.x : b.position.y) - limit);
    if (da <= 0) out[m++] = a;
    // The signs differ here, so da - db is never zero. With limit 784, a at 700 and b at 1000: da
    // = -84, db = 216, t = 0.28.
    if ((da <= 0) != (db <= 0)) {
      SDL_Vertex v = mix(a, b, da / (da - db));
      (use_x ? v.position.x : v.position.y) = limit;  // exactly on the edge, whatever the rounding
      out[m++] = v;
    }
  }
  return m;
}

bool inside(const SDL_Vertex& v, const SDL_FRect& g) {
  return v.position.x >= g.x && v.position.x <= g.x + g.w && v.position.y >= g.y && v.position.y <= g.y + g.h;
}

// An infinite or NaN corner would turn the interpolation into NaN, so push_triangle drops the
// whole triangle.
bool finite(const SDL_Vertex& v) { return std::isfinite(v.position.x) && std::isfinite(v.position.y); }

}  // namespace

SDL_FRect guard_rect(int width, int height) {
  constexpr float kMargin = 64;
  // A 720 x 1280 target gives x from -64 to 784 and y from -64 to 1344.
  return {-kMargin, -kMargin, static_cast<float>(width) + 2 * kMargin, static_cast<float>(height) + 2 * kMargin};
}

void push_triangle(std::vector<SDL_Vertex>& out, const SDL_Vertex& a, const SDL_Vertex& b, const SDL_Vertex& c,
                   const SDL_FRect& guard) {
  if (!finite(a) || !finite(b) || !finite(c)) return;
  if (inside(a, guard) && inside(b, guard) && inside(c, guard)) {
    out.push_back(a);
    out.push_back(b);
    out.push_back(c);
    return;
  }
  SDL_Vertex p[kMaxPolygon] = {a, b, c};
  SDL_Vertex q[kMaxPolygon];
  int n = 3;
  n = clip(p, n, true, guard.x + guard.w, 1, q);
  n = clip(q, n, true, guard.x, -1, p);
  n = clip(p, n, false, guard.y + guard.h, 1, q);
  n = clip(q, n, false, guard.y, -1, p);
  // The even number of passes leaves the result in p. Five corners give three triangles; none left
  // gives nothing.
  for (int i = 1; i + 1 < n; ++i) {
    out.push_back(p[0]);
    out.push_back(p[i]);
    out.push_back(p[i + 1]);
  }
}

}  // namespace engine::sdl
