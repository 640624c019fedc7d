#include "engine/sdl/span_fill.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "engine/sdl/vertex_clip.h"

namespace engine::sdl {

struct SpanTarget {
  Uint32* pixels;
  int pitch;           // in pixels
  int x0, y0, x1, y1;  // clip, exclusive ends
  const SDL_PixelFormat* format;
  const DamageTiles* only;  // null: every pixel of the clip
  Uint32* row(int y) const { return pixels + static_cast<std::ptrdiff_t>(y) * pitch; }
  // Whether the pixels of word `w` in `row` are to be drawn.
  bool open_tile(std::size_t w, int row) const {
    return !only || (w * 64 < static_cast<std::size_t>(only->width()) &&
                     only->marked(static_cast<int>(w), row / DamageTiles::kTileHeight));
  }
};

namespace {

using Target = SpanTarget;

Uint8 channel(float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

struct Point {
  float x, y;
};

struct Paint {
  Uint32 value;  // opaque pixel
  Uint8 r, g, b, a;
};

// Eight bits a channel with an alpha channel (ARGB8888 and its kin): channels are read and written
// with shifts, which is what SDL_GetRGBA and SDL_MapRGBA come to there, without a call per pixel.
bool whole_bytes(const SDL_PixelFormat* f) {
  return f->BytesPerPixel == 4 && f->Amask != 0 && f->Rloss == 0 && f->Gloss == 0 && f->Bloss == 0 && f->Aloss == 0;
}

// SDL_BLENDMODE_BLEND on one pixel: rgb = src * a + dst * (1 - a), alpha = a + dst alpha * (1 - a).
Uint32 blend(Uint32 dst, const Paint& p, const SDL_PixelFormat* f, bool bytes) {
  Uint8 dr, dg, db, da;
  if (bytes) {
    dr = static_cast<Uint8>((dst & f->Rmask) >> f->Rshift);
    dg = static_cast<Uint8>((dst & f->Gmask) >> f->Gshift);
    db = static_cast<Uint8>((dst & f->Bmask) >> f->Bshift);
    da = static_cast<Uint8>((dst & f->Amask) >> f->Ashift);
  } else {
    SDL_GetRGBA(dst, f, &dr, &dg, &db, &da);
  }
  const unsigned inv = 255u - p.a;
  auto mix = [&](unsigned s, unsigned d) { return static_cast<Uint8>((s * p.a + d * inv + 127u) / 255u); };
  const Uint8 r = mix(p.r, dr), g = mix(p.g, dg), b = mix(p.b, db);
  const auto a = static_cast<Uint8>(p.a + (da * inv + 127u) / 255u);
  if (!bytes) return SDL_MapRGBA(f, r, g, b, a);
  return (static_cast<Uint32>(r) << f->Rshift) | (static_cast<Uint32>(g) << f->Gshift) |
         (static_cast<Uint32>(b) << f->Bshift) | ((static_cast<Uint32>(a) << f->Ashift) & f->Amask);
}

// First pixel whose centre lies at or after x (the top-left rule's inclusive edge): ceil(x - 0.5).
// Truncation already rounds negative values up; positive ones go up when there is a fraction.
inline int first_at_or_after(float x) {
  const float f = x - 0.5f;
  const int v = static_cast<int>(f);
  return v + (f > static_cast<float>(v) ? 1 : 0);
}

// Calls span(row, begin, end) for every row of the triangle inside the target's clip.
template <class SpanFn>
void rasterise(const Target& t, Point p0, Point p1, Point p2, SpanFn&& span) {
  // Top to bottom (top-down y).
  if (p1.y < p0.y) std::swap(p0, p1);
  if (p2.y < p1.y) std::swap(p1, p2);
  if (p1.y < p0.y) std::swap(p0, p1);
  const float height = p2.y - p0.y;
  if (!(height > 0)) return;
  const int row_begin = std::max(t.y0, first_at_or_after(p0.y));
  const int row_end = std::min(t.y1, first_at_or_after(p2.y));
  if (row_begin >= row_end) return;

  // The long edge p0-p2 against the short edges p0-p1 and p1-p2.
  const float long_slope = (p2.x - p0.x) / height;
  const float upper_h = p1.y - p0.y, lower_h = p2.y - p1.y;
  const float upper_slope = upper_h > 0 ? (p1.x - p0.x) / upper_h : 0;
  const float lower_slope = lower_h > 0 ? (p2.x - p1.x) / lower_h : 0;
  // p1 lies right of the long edge when the corner turns that way.
  const bool long_on_left = (p1.x - p0.x) * height - (p2.x - p0.x) * upper_h > 0;

  // Upper half along p0-p1, lower half along p1-p2; x advances by its slope a row at a time.
  const int split = std::clamp(first_at_or_after(p1.y), row_begin, row_end);
  const float y_begin = static_cast<float>(row_begin) + 0.5f;
  float x_long = p0.x + (y_begin - p0.y) * long_slope;
  auto rows = [&](int from, int to, float x_short, float short_slope) {
    for (int row = from; row < to; ++row) {
      const int begin = std::max(t.x0, first_at_or_after(long_on_left ? x_long : x_short));
      const int end = std::min(t.x1, first_at_or_after(long_on_left ? x_short : x_long));
      if (begin < end) span(row, begin, end);
      x_long += long_slope;
      x_short += short_slope;
    }
  };
  rows(row_begin, split, p0.x + (y_begin - p0.y) * upper_slope, upper_slope);
  const float y_split = static_cast<float>(split) + 0.5f;
  rows(split, row_end, p1.x + (y_split - p1.y) * lower_slope, lower_slope);
}

// Beyond this a corner is far off the target (a face next to the camera), where float rows lose
// precision: such triangles are first cut to a guard rectangle around the target.
constexpr float kFarOff = 1.0e5f;

// Calls shape(p0, p1, p2) with the triangle in top-down pixels, cut when it reaches far off.
template <class ShapeFn>
bool to_pixels(const world::ScreenTriangle& tri, float height, const SDL_FRect& guard, std::vector<SDL_Vertex>& scratch,
               ShapeFn&& shape) {
  Point p[3];
  bool near = true;
  for (std::size_t i = 0; i < 3; ++i) {
    p[i] = {tri.points[i].x, height - tri.points[i].y};
    if (!std::isfinite(p[i].x) || !std::isfinite(p[i].y)) return false;
    near = near && std::fabs(p[i].x) < kFarOff && std::fabs(p[i].y) < kFarOff;
  }
  if (near) {
    shape(p[0], p[1], p[2]);
    return true;
  }
  scratch.clear();
  SDL_Vertex v[3];
  for (int i = 0; i < 3; ++i) v[i] = {{p[i].x, p[i].y}, {255, 255, 255, 255}, {0, 0}};
  push_triangle(scratch, v[0], v[1], v[2], guard);
  for (std::size_t k = 0; k + 2 < scratch.size(); k += 3)
    shape(Point{scratch[k].position.x, scratch[k].position.y}, Point{scratch[k + 1].position.x, scratch[k + 1].position.y},
          Point{scratch[k + 2].position.x, scratch[k + 2].position.y});
  return true;
}

Paint paint_of(const world::ScreenTriangle& tri, const SDL_PixelFormat* f) {
  Paint p{0, channel(tri.color.r), channel(tri.color.g), channel(tri.color.b), channel(tri.color.a)};
  p.value = SDL_MapRGBA(f, p.r, p.g, p.b, 255);
  return p;
}

}  // namespace

bool can_fill_spans(const SDL_Surface* surface) {
  return surface && surface->pixels && surface->format && surface->format->BytesPerPixel == 4 &&
         !SDL_MUSTLOCK(surface) && surface->pitch % 4 == 0;
}

namespace {

// The bits [from, to) of a word.
std::uint64_t bit_range(int from, int to) {
  return (to == 64 ? ~0ull : (1ull << to) - 1) & ~(from == 64 ? ~0ull : (1ull << from) - 1);
}

// Calls run(begin, length) for each run of set bits in `open`, lowest first.
template <class RunFn>
void for_each_run(std::uint64_t open, RunFn&& run) {
  while (open) {
    const int run_begin = std::countr_zero(open);
    const std::uint64_t from_run = open >> run_begin;
    const int run_length = from_run == ~0ull >> run_begin ? 64 - run_begin : std::countr_one(from_run);
    run(run_begin, run_length);
    open &= run_begin + run_length >= 64 ? 0 : ~0ull << (run_begin + run_length);
  }
}

// Cut in floats first: a corner may lie far off or at infinity.
int cut(float v, int lo, int hi) { return static_cast<int>(std::clamp(v, static_cast<float>(lo), static_cast<float>(hi))); }

}  // namespace

void SpanFiller::fill(SDL_Surface* surface, const SDL_Rect& clip, std::span<const world::ScreenTriangle> triangles,
                      const SDL_Color* background, const DamageTiles* only) {
  if (only && (only->width() != surface->w || only->height() != surface->h)) only = nullptr;
  const Target t{static_cast<Uint32*>(surface->pixels),
                 surface->pitch / 4,
                 std::max(0, clip.x),
                 std::max(0, clip.y),
                 std::min(surface->w, clip.x + clip.w),
                 std::min(surface->h, clip.y + clip.h),
                 surface->format,
                 only};
  if (t.x0 >= t.x1 || t.y0 >= t.y1) return;
  static_assert(DamageTiles::kTileWidth == 64 && static_cast<std::size_t>(DamageTiles::kTileHeight) == kBandRows);
  const float height = static_cast<float>(surface->h);
  const SDL_FRect guard = guard_rect(surface->w, surface->h);

  start_coverage(t, static_cast<std::size_t>(surface->h));
  const OwnedBox owned = sort_by_opacity(triangles, height, t);
  fill_opaque(t, triangles, height, guard, owned);
  if (background) fill_background(t, *background);
  if (owned.any) blend_see_through(t, triangles, height, guard);
}

void SpanFiller::start_coverage(const SpanTarget& t, std::size_t rows) {
  const std::size_t width = static_cast<std::size_t>(t.pitch);
  words_ = (width + 63) / 64;
  const std::size_t bands = (rows + kBandRows - 1) / kBandRows;
  if (covered_.size() < words_ * rows) covered_.resize(words_ * rows);
  if (owner_.size() < width * rows) owner_.resize(width * rows);
  if (full_rows_.size() < words_ * bands) full_rows_.resize(words_ * bands);
  // Pixels outside the clip count as covered from the start: nothing is written there, and the
  // words and bands they share with the clip can fill up.
  for (std::size_t row = 0; row < rows; ++row) {
    std::uint64_t* bits = covered_.data() + row * words_;
    const int y = static_cast<int>(row);
    if (y < t.y0 || y >= t.y1) {
      std::fill(bits, bits + words_, ~0ull);
      continue;
    }
    for (std::size_t w = 0; w < words_; ++w) {
      const int base = static_cast<int>(w * 64);
      const std::uint64_t inside = bit_range(std::clamp(t.x0 - base, 0, 64), std::clamp(t.x1 - base, 0, 64));
      bits[w] = t.open_tile(w, y) ? ~inside : ~0ull;
    }
  }
  for (std::size_t band = 0; band < bands; ++band)
    for (std::size_t w = 0; w < words_; ++w) {
      std::uint8_t full = 0;
      const std::size_t end = std::min(rows, (band + 1) * kBandRows);
      for (std::size_t row = band * kBandRows; row < end; ++row) full += covered_[row * words_ + w] == ~0ull ? 1 : 0;
      // The last band may be short: its missing rows count as full.
      full_rows_[band * words_ + w] = static_cast<std::uint8_t>(full + (band + 1) * kBandRows - end);
    }
}

bool SpanFiller::hidden(int col_begin, int col_end, int row_begin, int row_end) const {
  const auto w0 = static_cast<std::size_t>(col_begin) / 64, w1 = static_cast<std::size_t>(col_end - 1) / 64;
  const auto b0 = static_cast<std::size_t>(row_begin) / kBandRows, b1 = static_cast<std::size_t>(row_end - 1) / kBandRows;
  for (std::size_t b = b0; b <= b1; ++b)
    for (std::size_t w = w0; w <= w1; ++w)
      if (full_rows_[b * words_ + w] != kBandRows) return false;
  return true;
}

// Which opaque triangle wrote a pixel matters only where a see-through one lands: the box around
// the see-through triangles, a pixel wider each way.
SpanFiller::OwnedBox SpanFiller::sort_by_opacity(std::span<const world::ScreenTriangle> triangles, float height,
                                                 const SpanTarget& t) {
  float ox0 = 1e30f, oy0 = 1e30f, ox1 = -1e30f, oy1 = -1e30f;
  opaque_.resize(triangles.size());
  see_through_.clear();
  for (std::size_t i = 0; i < triangles.size(); ++i) {
    const world::ScreenTriangle& tri = triangles[i];
    const Uint8 a = channel(tri.color.a);
    opaque_[i] = a == 255 ? 1 : 0;
    if (a == 255 || a == 0) continue;
    see_through_.push_back(static_cast<std::uint32_t>(i));
    for (const Vec3& p : tri.points) {
      ox0 = std::fmin(ox0, p.x), ox1 = std::fmax(ox1, p.x);
      oy0 = std::fmin(oy0, height - p.y), oy1 = std::fmax(oy1, height - p.y);
    }
  }
  OwnedBox box;
  box.any = ox0 <= ox1;
  if (!box.any) return box;
  box.x0 = cut(std::floor(ox0) - 1, t.x0, t.x1);
  box.x1 = cut(std::ceil(ox1) + 1, t.x0, t.x1);
  box.y0 = cut(std::floor(oy0) - 1, t.y0, t.y1);
  box.y1 = cut(std::ceil(oy1) + 1, t.y0, t.y1);
  return box;
}

// Opaque triangles nearest first, writing only what no nearer one has covered.
void SpanFiller::fill_opaque(const SpanTarget& t, std::span<const world::ScreenTriangle> triangles, float height,
                             const SDL_FRect& guard, const OwnedBox& owned) {
  for (std::size_t i = triangles.size(); i-- > 0;) {
    if (!opaque_[i]) continue;
    const auto index = static_cast<std::uint32_t>(i);
    to_pixels(triangles[i], height, guard, scratch_, [&](Point a, Point b, Point c) {
      // Behind a crowd most triangles land wholly on covered pixels: a look at the bands their box
      // touches (a pixel wider each way than any span they could fill) passes over them.
      const int col_begin = std::max(t.x0, first_at_or_after(std::fmin(a.x, std::fmin(b.x, c.x))) - 1);
      const int col_end = std::min(t.x1, first_at_or_after(std::fmax(a.x, std::fmax(b.x, c.x))) + 1);
      const int row_begin = std::max(t.y0, first_at_or_after(std::fmin(a.y, std::fmin(b.y, c.y))) - 1);
      const int row_end = std::min(t.y1, first_at_or_after(std::fmax(a.y, std::fmax(b.y, c.y))) + 1);
      if (col_begin >= col_end || row_begin >= row_end || hidden(col_begin, col_end, row_begin, row_end)) return;
      const Paint paint = paint_of(triangles[i], t.format);
      rasterise(t, a, b, c,
                [&](int row, int begin, int end) { cover_span(t, row, begin, end, paint.value, index, owned); });
    });
  }
}

// Writes the pixels of [begin, end) in `row` that are not covered yet, and covers them.
void SpanFiller::cover_span(const SpanTarget& t, int row, int begin, int end, std::uint32_t value, std::uint32_t index,
                            const OwnedBox& owned) {
  std::uint64_t* bits = covered_.data() + static_cast<std::size_t>(row) * words_;
  std::uint8_t* full = full_rows_.data() + static_cast<std::size_t>(row) / kBandRows * words_;
  Uint32* px = t.row(row);
  std::uint32_t* own = owner_.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(t.pitch);
  const bool own_row = row >= owned.y0 && row < owned.y1;
  auto put = [&](int from, int to) {
    std::fill(px + from, px + to, value);
    if (!own_row) return;
    const int a0 = std::max(from, owned.x0), a1 = std::min(to, owned.x1);
    if (a0 < a1) std::fill(own + a0, own + a1, index);
  };
  const auto first = static_cast<std::size_t>(begin) / 64, last = static_cast<std::size_t>(end - 1) / 64;
  for (std::size_t w = first; w <= last; ++w) {
    const int base = static_cast<int>(w * 64);
    const int from = std::max(begin, base) - base, to = std::min(end, base + 64) - base;  // [from, to) in the word
    const std::uint64_t span = bit_range(from, to);
    const std::uint64_t open = span & ~bits[w];
    if (!open) continue;
    bits[w] |= span;
    if (bits[w] == ~0ull) ++full[w];
    if (open == span) {
      put(base + from, base + to);
      continue;
    }
    for_each_run(open, [&](int run_begin, int run_length) { put(base + run_begin, base + run_begin + run_length); });
  }
}

// Pixels outside the clip were marked covered at the start: what is open now is the clip's rest.
void SpanFiller::fill_background(const SpanTarget& t, const SDL_Color& background) {
  const Uint32 value = SDL_MapRGBA(t.format, background.r, background.g, background.b, 255);
  for (int row = t.y0; row < t.y1; ++row) {
    const std::uint64_t* bits = covered_.data() + static_cast<std::size_t>(row) * words_;
    Uint32* px = t.row(row);
    for (std::size_t w = 0; w < words_; ++w) {
      const int base = static_cast<int>(w * 64);
      for_each_run(~bits[w], [&](int run_begin, int run_length) {
        std::fill(px + base + run_begin, px + base + run_begin + run_length, value);
      });
    }
  }
}

// See-through triangles in list order, over what lies behind them.
void SpanFiller::blend_see_through(const SpanTarget& t, std::span<const world::ScreenTriangle> triangles, float height,
                                   const SDL_FRect& guard) {
  const bool bytes = whole_bytes(t.format);
  for (const std::uint32_t index : see_through_) {
    const std::size_t i = index;
    const Paint paint = paint_of(triangles[i], t.format);
    to_pixels(triangles[i], height, guard, scratch_, [&](Point a, Point b, Point c) {
      rasterise(t, a, b, c, [&](int row, int begin, int end) {
        Uint32* px = t.row(row);
        const std::uint32_t* own = owner_.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(t.pitch);
        const std::uint64_t* bits = covered_.data() + static_cast<std::size_t>(row) * words_;
        for (int x = begin; x < end; ++x) {
          if (t.only && !t.open_tile(static_cast<std::size_t>(x) / 64, row)) {
            x |= 63;  // on to the next word
            continue;
          }
          const bool covered = (bits[static_cast<std::size_t>(x) / 64] >> (x % 64)) & 1u;
          // Uncovered pixels hold the background, which lies behind everything.
          if (!covered || own[x] < index) px[x] = blend(px[x], paint, t.format, bytes);
        }
      });
    });
  }
}

}  // namespace engine::sdl
