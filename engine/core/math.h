/*
 * Does the engine's vector, colour, rotation and matrix arithmetic on plain values; apart from +=
 * and -=, operations return a new value. Angles become a Quat through angle_axis, Quat::rotate
 * turns the three axes into matrix columns, and trs adds scale and position to them. Matrices then
 * chain by multiplication, with the right-hand one applied to a point first. Rotations are
 * expected to be unit quaternions, and nothing here renormalizes them.
 */
#pragma once
// Small value types for positions, rotations, colours and matrices shared by the whole engine.
// Conventions: left-handed, y up, z forward (into the screen); angles in degrees at the API.
#include <algorithm>
#include <array>
#include <cmath>

namespace engine {

inline constexpr float kPi = 3.14159265358979323846f;
inline constexpr float kDeg2Rad = kPi / 180.0f;
inline constexpr float kRad2Deg = 180.0f / kPi;

struct Vec2 {
  float x = 0, y = 0;
  constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
  constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
  constexpr Vec2& operator+=(Vec2 o) { x += o.x; y += o.y; return *this; }
  constexpr Vec2& operator-=(Vec2 o) { x -= o.x; y -= o.y; return *this; }
  constexpr bool operator==(const Vec2&) const = default;
  float length() const { return std::sqrt(x * x + y * y); }
};

struct Vec3 {
  float x = 0, y = 0, z = 0;
  constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vec3 operator-() const { return {-x, -y, -z}; }
  constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
  constexpr Vec3& operator+=(Vec3 o) { x += o.x; y += o.y; z += o.z; return *this; }
  constexpr Vec3& operator-=(Vec3 o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
  // Exact comparison of each component: values that differ only by rounding are unequal, and so is
  // NaN to itself.
  constexpr bool operator==(const Vec3&) const = default;
  float length() const { return std::sqrt(x * x + y * y + z * z); }
  // A zero vector stays zero instead of dividing by 0; a NaN length fails the test too and gives
  // zero.
  Vec3 normalized() const { float l = length(); return l > 0 ? *this / l : Vec3{}; }
  static constexpr Vec3 one() { return {1, 1, 1}; }
};

constexpr Vec3 scale(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
constexpr float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// The x axis crossed with the y axis gives the z axis; swapping the arguments flips the sign.
constexpr Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline float distance(Vec3 a, Vec3 b) { return (a - b).length(); }
constexpr Vec3 lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }
// `t` is not clamped: lerp(2, 4, 1.5) gives 5.
constexpr float lerp(float a, float b, float t) { return a + (b - a) * t; }

struct Vec4 {
  float x = 0, y = 0, z = 0, w = 0;
  constexpr bool operator==(const Vec4&) const = default;
};

// RGBA, each 0..1.
struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  constexpr bool operator==(const Color&) const = default;
  constexpr Color with_alpha(float alpha) const { return {r, g, b, alpha}; }
  static constexpr Color white() { return {1, 1, 1, 1}; }
  static constexpr Color black() { return {0, 0, 0, 1}; }
  static constexpr Color clear() { return {0, 0, 0, 0}; }
  // Divides by 255 without clamping, so 51 becomes 0.2 and values outside 0..255 leave the 0..1
  // range.
  static constexpr Color rgb8(int r8, int g8, int b8, int a8 = 255) {
    return {r8 / 255.0f, g8 / 255.0f, b8 / 255.0f, a8 / 255.0f};
  }
};
constexpr Color lerp(Color a, Color b, float t) {
  return {lerp(a.r, b.r, t), lerp(a.g, b.g, t), lerp(a.b, b.b, t), lerp(a.a, b.a, t)};
}

struct Quat {
  float x = 0, y = 0, z = 0, w = 1;
  constexpr bool operator==(const Quat&) const = default;

  // Stores the half angle, as rotate applies the quaternion from both sides. 90 degrees about y
  // gives (0, 0.707, 0, 0.707), which turns forward (0, 0, 1) into (1, 0, 0). A zero axis leaves
  // x, y and z at 0, and rotate then returns its input unchanged.
  static Quat angle_axis(float degrees, Vec3 axis) {
    Vec3 n = axis.normalized();
    float h = degrees * kDeg2Rad * 0.5f;
    float s = std::sin(h);
    return {n.x * s, n.y * s, n.z * s, std::cos(h)};
  }
  // Rotation about z, then x, then y (the usual game-engine Euler order).
  static Quat euler(Vec3 degrees) {
    return angle_axis(degrees.y, {0, 1, 0}) * angle_axis(degrees.x, {1, 0, 0}) * angle_axis(degrees.z, {0, 0, 1});
  }
  // The product rotates by `q` first and by *this second, which is why euler puts its z factor
  // last. Swapping the factors generally gives another rotation.
  constexpr Quat operator*(Quat q) const {
    return {w * q.x + x * q.w + y * q.z - z * q.y, w * q.y - x * q.z + y * q.w + z * q.x,
            w * q.z + x * q.y - y * q.x + z * q.w, w * q.w - x * q.x - y * q.y - z * q.z};
  }
  // Equals the inverse rotation only at unit length.
  constexpr Quat conjugate() const { return {-x, -y, -z, w}; }
  // The product q * v * conjugate(q) for a unit q, reduced to two cross products.
  constexpr Vec3 rotate(Vec3 v) const {
    Vec3 u{x, y, z};
    Vec3 t = cross(u, v) * 2.0f;
    return v + t * w + cross(u, t);
  }
};

// Column-major 4x4 matrix: m[col][row]. Points are column vectors (M * p).
struct Mat4 {
  // Starts as the identity, so translation and scaling set only the cells that differ.
  std::array<std::array<float, 4>, 4> m{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

  static constexpr Mat4 identity() { return {}; }
  static Mat4 translation(Vec3 t) { Mat4 r; r.m[3] = {t.x, t.y, t.z, 1}; return r; }
  static Mat4 scaling(Vec3 s) { Mat4 r; r.m[0][0] = s.x; r.m[1][1] = s.y; r.m[2][2] = s.z; return r; }
  static Mat4 rotation(Quat q) {
    Mat4 r;
    // Each column is where the rotation sends one axis, so multiplying by a point sums the rotated
    // axes weighted by its coordinates.
    Vec3 c0 = q.rotate({1, 0, 0}), c1 = q.rotate({0, 1, 0}), c2 = q.rotate({0, 0, 1});
    r.m[0] = {c0.x, c0.y, c0.z, 0};
    r.m[1] = {c1.x, c1.y, c1.z, 0};
    r.m[2] = {c2.x, c2.y, c2.z, 0};
    return r;
  }
  // translation(t) * rotation(q) * scaling(s), written out: the same values without the products
  // of the zeros.
  static Mat4 trs(Vec3 t, Quat q, Vec3 s) {
    Mat4 r = rotation(q);
    const float k[3] = {s.x, s.y, s.z};
    // Scaling whole columns makes the scale act along the object's own axes, before the rotation.
    // The translation column is filled in afterwards and stays unscaled.
    for (int c = 0; c < 3; ++c)
      for (int row = 0; row < 4; ++row) r.m[c][row] *= k[c];
    r.m[3] = {t.x, t.y, t.z, 1};
    return r;
  }
  // *this * o for two matrices whose bottom row is (0, 0, 0, 1), as trs gives them: the same values
  // as operator*, without the terms that are products of those zeros and ones.
  Mat4 affine_times(const Mat4& o) const {
    Mat4 r;
    for (int c = 0; c < 4; ++c) {
      for (int row = 0; row < 3; ++row) {
        float s = m[0][row] * o.m[c][0] + m[1][row] * o.m[c][1] + m[2][row] * o.m[c][2];
        // Only column 3 of `o` has a 1 in its bottom row, so only it picks up this matrix's
        // translation.
        if (c == 3) s += m[3][row];
        r.m[c][row] = s;
      }
      r.m[c][3] = c == 3 ? 1.0f : 0.0f;
    }
    return r;
  }
  // Left-handed perspective mapping view-space z in [near, far] to NDC z in [-1, 1].
  static Mat4 perspective(float fov_y_degrees, float aspect, float near_z, float far_z) {
    Mat4 r;
    float f = 1.0f / std::tan(fov_y_degrees * kDeg2Rad * 0.5f);
    r.m = {};
    r.m[0][0] = f / aspect;
    r.m[1][1] = f;
    r.m[2][2] = (far_z + near_z) / (far_z - near_z);
    r.m[2][3] = 1.0f;
    r.m[3][2] = -2.0f * far_z * near_z / (far_z - near_z);
    return r;
  }

  Mat4 operator*(const Mat4& o) const {
    Mat4 r;
    for (int c = 0; c < 4; ++c)
      for (int row = 0; row < 4; ++row) {
        // Row `row` of this matrix times column `c` of `o`.
        float s = 0;
        for (int k = 0; k < 4; ++k) s += m[k][row] * o.m[c][k];
        r.m[c][row] = s;
      }
    return r;
  }
  Vec4 operator*(Vec4 v) const {
    return {m[0][0] * v.x + m[1][0] * v.y + m[2][0] * v.z + m[3][0] * v.w,
            m[0][1] * v.x + m[1][1] * v.y + m[2][1] * v.z + m[3][1] * v.w,
            m[0][2] * v.x + m[1][2] * v.y + m[2][2] * v.z + m[3][2] * v.w,
            m[0][3] * v.x + m[1][3] * v.y + m[2][3] * v.z + m[3][3] * v.w};
  }
  Vec3 transform_point(Vec3 p) const {
    Vec4 r = *this * Vec4{p.x, p.y, p.z, 1};
    // Divides only when w changes the result; a w of 0 has no finite point, so x, y and z come
    // back undivided.
    return r.w != 0 && r.w != 1 ? Vec3{r.x / r.w, r.y / r.w, r.z / r.w} : Vec3{r.x, r.y, r.z};
  }
  Vec3 transform_vector(Vec3 v) const {
    // A w of 0 cancels the translation column, so directions are rotated and scaled but not moved.
    Vec4 r = *this * Vec4{v.x, v.y, v.z, 0};
    return {r.x, r.y, r.z};
  }
  // General inverse (cofactors); a singular matrix gives the identity.
  Mat4 inverse() const;
};

}  // namespace engine
