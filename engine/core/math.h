/*
 * Small value types that carry their state in their own fields, with short arithmetic inline and
 * the longer algorithms in math.cpp. A Quaternion rotates a Vector3, and Matrix4x4 joins
 * translation, rotation and scale, then maps points with MultiplyPoint and directions with
 * MultiplyVector. Equality compares components exactly, while Mathf::Approximately gives a
 * tolerant test for single floats. The inline operators do not check their input, so callers must
 * keep zero divisors and non-finite values out where they matter.
 */
#pragma once
// Value types of the engine: vectors, quaternions, colours, rectangles, bounds and 4x4 matrices.
// Conventions: left-handed, Y up, Z forward; Euler angles in degrees applied Z, then X, then Y.
#include <cmath>
#include <cstdint>
#include <string>

namespace engine {

// Multiply degrees by this before calling the standard trigonometric functions: 90 becomes about
// 1.5708.
constexpr float kDeg2Rad = 3.14159265358979323846f / 180.0f;
constexpr float kRad2Deg = 180.0f / 3.14159265358979323846f;

struct Vector2 {
  float x = 0, y = 0;
  constexpr Vector2() = default;
  constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}
  constexpr Vector2 operator+(Vector2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vector2 operator-(Vector2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vector2 operator*(float s) const { return {x * s, y * s}; }
  // A zero divisor gives infinities or NaN; normalized() tests the length before it divides.
  constexpr Vector2 operator/(float s) const { return {x / s, y / s}; }
  constexpr bool operator==(const Vector2&) const = default;
  // The squares overflow a float for components past about 1e19, so the result can be infinite
  // although the true length would fit. normalized() handles that case separately.
  float magnitude() const { return std::sqrt(x * x + y * y); }
  // The zero vector for one too short to give a direction or without a finite length.
  Vector2 normalized() const;
  static constexpr Vector2 zero() { return {0, 0}; }
  static constexpr Vector2 one() { return {1, 1}; }
};

struct Vector3 {
  float x = 0, y = 0, z = 0;
  constexpr Vector3() = default;
  constexpr Vector3(float x_, float y_, float z_ = 0) : x(x_), y(y_), z(z_) {}
  // Not explicit on purpose of use: a Vector2 can be passed wherever a Vector3 is taken, landing
  // on the plane z = 0.
  constexpr Vector3(Vector2 v) : x(v.x), y(v.y), z(0) {}
  constexpr Vector3 operator+(Vector3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vector3 operator-(Vector3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vector3 operator-() const { return {-x, -y, -z}; }
  constexpr Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr Vector3 operator/(float s) const { return {x / s, y / s, z / s}; }
  Vector3& operator+=(Vector3 o) { x += o.x; y += o.y; z += o.z; return *this; }
  Vector3& operator-=(Vector3 o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
  constexpr bool operator==(const Vector3&) const = default;
  float magnitude() const { return std::sqrt(x * x + y * y + z * z); }
  // Saves the square root when lengths are only compared; the other side must be squared as well,
  // so a limit of 5 is tested as 25.
  constexpr float sqrMagnitude() const { return x * x + y * y + z * z; }
  // The zero vector for one too short to give a direction or without a finite length.
  Vector3 normalized() const;
  static constexpr Vector3 Scale(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
  static constexpr float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
  // The order of operands sets the sign: Cross(up, forward) is right, and Cross(forward, up) is
  // its negative.
  static constexpr Vector3 Cross(Vector3 a, Vector3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  }
  static float Distance(Vector3 a, Vector3 b) { return (a - b).magnitude(); }
  // t is not clamped, unlike in Mathf::Lerp: from 0 to 10 on an axis, t = 1.5 gives 15.
  static constexpr Vector3 Lerp(Vector3 a, Vector3 b, float t) { return a + (b - a) * t; }
  static constexpr Vector3 zero() { return {0, 0, 0}; }
  static constexpr Vector3 one() { return {1, 1, 1}; }
  static constexpr Vector3 up() { return {0, 1, 0}; }
  static constexpr Vector3 right() { return {1, 0, 0}; }
  static constexpr Vector3 forward() { return {0, 0, 1}; }
};

struct Vector4 {
  float x = 0, y = 0, z = 0, w = 0;
  constexpr Vector4() = default;
  constexpr Vector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  constexpr bool operator==(const Vector4&) const = default;
};

struct Vector2Int {
  int x = 0, y = 0;
  constexpr bool operator==(const Vector2Int&) const = default;
};

struct Vector3Int {
  int x = 0, y = 0, z = 0;
  constexpr bool operator==(const Vector3Int&) const = default;
};

struct Quaternion {
  // w starts at 1, so a default quaternion is the identity rotation and not an all-zero value that
  // would rotate nothing properly.
  float x = 0, y = 0, z = 0, w = 1;
  constexpr Quaternion() = default;
  constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  static constexpr Quaternion identity() { return {0, 0, 0, 1}; }
  // Rotation by Euler angles in degrees: about Z, then X, then Y.
  static Quaternion Euler(float ex, float ey, float ez);
  static Quaternion Euler(Vector3 e) { return Euler(e.x, e.y, e.z); }
  static Quaternion AngleAxis(float degrees, Vector3 axis);
  static Quaternion Inverse(Quaternion q);
  // For unit quaternions this is the cosine of half the angle between them, up to sign. Angle and
  // Slerp deal with the negative case themselves.
  static float Dot(Quaternion a, Quaternion b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
  static float Angle(Quaternion a, Quaternion b);
  static Quaternion Slerp(Quaternion a, Quaternion b, float t);
  // Euler angles in degrees, each in [0, 360).
  Vector3 eulerAngles() const;
  Quaternion normalized() const;
  Quaternion operator*(Quaternion o) const;
  Vector3 operator*(Vector3 v) const;
  // Compares components, so q and -q differ here although they rotate alike; Angle gives 0 for
  // such a pair.
  constexpr bool operator==(const Quaternion&) const = default;
};

struct Color {
  // A default colour is transparent black with alpha 0, whereas the constructor with three numbers
  // makes an opaque one.
  float r = 0, g = 0, b = 0, a = 0;
  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}
  constexpr bool operator==(const Color&) const = default;
  // Alpha is scaled along with the rest: white times 0.5 is half transparent as well as grey.
  constexpr Color operator*(float s) const { return {r * s, g * s, b * s, a * s}; }
  constexpr Color operator*(Color o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
  constexpr Color operator+(Color o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
  // Neither t nor the result is clamped, so channels can leave 0 to 1; Color32::FromColor clamps
  // them when converting.
  static constexpr Color Lerp(Color x, Color y, float t) { return x + (Color{y.r - x.r, y.g - x.g, y.b - x.b, y.a - x.a}) * t; }
  static constexpr Color white() { return {1, 1, 1, 1}; }
  static constexpr Color black() { return {0, 0, 0, 1}; }
  static constexpr Color clear() { return {0, 0, 0, 0}; }
};

struct Color32 {
  uint8_t r = 0, g = 0, b = 0, a = 0;
  constexpr bool operator==(const Color32&) const = default;
  static Color32 FromColor(Color c);
  // Dividing by 255 matches the scale FromColor uses, so a byte survives the way there and back:
  // 128 becomes about 0.502 and rounds to 128 again.
  Color ToColor() const { return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f}; }
};

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  constexpr Rect() = default;
  constexpr Rect(float x_, float y_, float w_, float h_) : x(x_), y(y_), width(w_), height(h_) {}
  constexpr float xMin() const { return x; }
  constexpr float yMin() const { return y; }
  constexpr float xMax() const { return x + width; }
  constexpr float yMax() const { return y + height; }
  // The low edges belong to the rectangle and the high ones do not, so a point on the border of
  // two adjoining rectangles is in one only. A rectangle at 0 with width 10 holds x = 0 but not x
  // = 10, and a zero or negative size holds nothing.
  constexpr bool Contains(Vector2 p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
  constexpr bool operator==(const Rect&) const = default;
};

struct Bounds {
  // The default is a single point at the origin, so a box grown from it with Encapsulate always
  // includes the origin. To enclose just a set of points, start with the first point as centre and
  // size zero.
  Vector3 center, extents;
  Bounds() = default;
  // Takes the full size but stores half of it: size (2, 4, 6) is kept as extents (1, 2, 3).
  Bounds(Vector3 c, Vector3 size) : center(c), extents(size * 0.5f) {}
  Vector3 size() const { return extents * 2.0f; }
  Vector3 min() const { return center - extents; }
  Vector3 max() const { return center + extents; }
  bool Contains(Vector3 p) const;
  void Encapsulate(Vector3 p);
};

struct Ray {
  Vector3 origin, direction;
  // The direction is used as given, so d counts multiples of its length: direction (0, 0, 2) and d
  // = 3 end 6 units away. Ray2D differs by normalising.
  Vector3 GetPoint(float d) const { return origin + direction * d; }
};

// A ray in the plane; its direction is kept normalised, so a point's distance is along it.
struct Ray2D {
  constexpr Ray2D() = default;
  Ray2D(Vector2 o, Vector2 d) : origin_(o), direction_(d.normalized()) {}
  constexpr Vector2 origin() const { return origin_; }
  void set_origin(Vector2 o) { origin_ = o; }
  constexpr Vector2 direction() const { return direction_; }
  // Normalises like the constructor, which is why the field is private; a direction too short to
  // normalise becomes zero, and GetPoint then returns the origin for finite distances.
  void set_direction(Vector2 d) { direction_ = d.normalized(); }
  constexpr Vector2 GetPoint(float distance) const { return origin_ + direction_ * distance; }
  constexpr bool operator==(const Ray2D&) const = default;

 private:
  Vector2 origin_, direction_;
};

// Column-major 4x4 matrix: m[col][row].
struct Matrix4x4 {
  // Each inner list is a column, so a translation sits in m[3][0] to m[3][2]. The default is the
  // identity.
  float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  static Matrix4x4 identity() { return {}; }
  static Matrix4x4 TRS(Vector3 t, Quaternion r, Vector3 s);
  Matrix4x4 operator*(const Matrix4x4& o) const;
  Vector3 MultiplyPoint(Vector3 p) const;
  // Leaves out the translation column and the division by w, as a direction has no position.
  Vector3 MultiplyVector(Vector3 v) const;
  // Takes row first and swaps the indices for storage: at(0, 3) is m[3][0], the x translation.
  // Formulas written in row and column order should go through here.
  float& at(int row, int col) { return m[col][row]; }
  float at(int row, int col) const { return m[col][row]; }
  Matrix4x4 inverse() const;
};

std::string ToString(Vector3 v);

namespace Mathf {
// NaN fails both comparisons and comes back unchanged, so a clamp does not remove it.
inline float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline float Clamp01(float v) { return Clamp(v, 0.0f, 1.0f); }
inline float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
inline bool Approximately(float a, float b) {
  // The tolerance grows with the larger value: around 1000 it is about 0.001. The tiny lower limit
  // keeps it above zero, without which 0 and 0 would fail the strict comparison.
  return std::fabs(b - a) < std::fmax(1e-6f * std::fmax(std::fabs(a), std::fabs(b)), 1e-45f * 8);
}
// Wraps t into 0 to length, negative values included, and gives 0 for a zero length.
float Repeat(float t, float length);
}  // namespace Mathf

}  // namespace engine
