/*
 * Does the longer calculations of the value types, each from its arguments alone with no shared
 * state. Products of quaternions and matrices apply the right operand first, and Euler, TRS and
 * eulerAngles all depend on that order. Several degenerate inputs have a fixed answer instead of
 * NaN: a zero vector, the identity rotation or the zero matrix.
 */
#include "engine/core/math.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>

namespace engine {

namespace {
// The unit vector along `v`; zero when it is too short to give a direction or has no finite
// length. Components past about 1e19 overflow the float squared length, so such a vector is
// first scaled down by its largest component.
template <class V>
V Normalised(V v, std::initializer_list<float> components) {
  const float m = v.magnitude();
  // A finite length takes the direct way: (3, 4) has length 5 and gives (0.6, 0.8). An infinite or
  // NaN length goes on to the component check.
  if (std::isfinite(m)) return m > 1e-5f ? v / m : V{};
  float largest = 0;
  for (float c : components) {
    if (!std::isfinite(c)) return V{};
    largest = std::max(largest, std::fabs(c));
  }
  // (3e20, 4e20) becomes (0.75, 1), whose length 1.25 fits a float, and the result is again (0.6,
  // 0.8).
  v = v / largest;
  return v / v.magnitude();
}
}  // namespace

Vector2 Vector2::normalized() const { return Normalised(*this, {x, y}); }

Vector3 Vector3::normalized() const { return Normalised(*this, {x, y, z}); }

Quaternion Quaternion::AngleAxis(float degrees, Vector3 axis) {
  Vector3 n = axis.normalized();
  // A quaternion stores half the angle: 90 degrees about up gives (0, 0.7071, 0, 0.7071).
  float h = degrees * kDeg2Rad * 0.5f;
  float s = std::sin(h);
  return {n.x * s, n.y * s, n.z * s, std::cos(h)};
}

Quaternion Quaternion::Euler(float ex, float ey, float ez) {
  return AngleAxis(ey, Vector3::up()) * AngleAxis(ex, Vector3::right()) * AngleAxis(ez, Vector3::forward());
}

Quaternion Quaternion::Inverse(Quaternion q) {
  float n = Dot(q, q);
  if (n <= 0) return identity();
  // Dividing by the squared length makes this hold for non-unit input too: (0, 0, 0, 2) gives w =
  // 2 / 4 = 0.5.
  return {-q.x / n, -q.y / n, -q.z / n, q.w / n};
}

float Quaternion::Angle(Quaternion a, Quaternion b) {
  // q and -q are the same rotation, hence the absolute value. The cap keeps a dot rounded above 1
  // from making acos return NaN.
  float d = std::min(std::fabs(Dot(a.normalized(), b.normalized())), 1.0f);
  // Differences below about 0.16 degrees count as zero, since rounding dominates acos this close
  // to 1.
  return d > 1.0f - 1e-6f ? 0.0f : std::acos(d) * 2.0f * kRad2Deg;
}

Quaternion Quaternion::Slerp(Quaternion a, Quaternion b, float t) {
  t = Mathf::Clamp01(t);
  float d = Dot(a, b);
  // Negating b keeps its rotation but makes the blend take the shorter arc.
  if (d < 0) { b = {-b.x, -b.y, -b.z, -b.w}; d = -d; }
  // Nearly equal rotations would divide by a sine close to zero below, so they are blended
  // linearly and brought back to unit length.
  if (d > 0.9995f) {
    Quaternion r{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
    return r.normalized();
  }
  float th = std::acos(d), s = std::sin(th);
  float wa = std::sin((1 - t) * th) / s, wb = std::sin(t * th) / s;
  return {a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb};
}

Quaternion Quaternion::normalized() const {
  float n = std::sqrt(Dot(*this, *this));
  if (n < 1e-12f) return identity();
  return {x / n, y / n, z / n, w / n};
}

Quaternion Quaternion::operator*(Quaternion o) const {
  return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y + y * o.w + z * o.x - x * o.z,
          w * o.z + z * o.w + x * o.y - y * o.x, w * o.w - x * o.x - y * o.y - z * o.z};
}

Vector3 Quaternion::operator*(Vector3 v) const {
  Vector3 u{x, y, z};
  // Equals q * v * inverse(q) for a unit quaternion only; another length distorts the result. 90
  // degrees about up turns forward into right.
  Vector3 t = Vector3::Cross(u, v) * 2.0f;
  return v + t * w + Vector3::Cross(u, t);
}

static float Wrap360(float deg) {
  float r = std::fmod(deg, 360.0f);
  if (r < 0) r += 360.0f;
  // A tiny negative such as -1e-6 plus 360 rounds to exactly 360, which has to become 0 to stay in
  // the range.
  if (r >= 360.0f) r -= 360.0f;
  return r;
}

Vector3 Quaternion::eulerAngles() const {
  // With R = Ry * Rx * Rz: m12 = -sin x, m02/m22 give y, m10/m11 give z.
  Quaternion q = normalized();
  float m12 = 2 * (q.y * q.z - q.w * q.x);
  float sx = std::clamp(-m12, -1.0f, 1.0f);
  float ax, ay, az;
  // With X within about 0.26 degrees of a right angle, Y and Z turn about the same axis and cannot
  // be told apart, so Z is set to 0 and Y takes the whole turn.
  if (std::fabs(sx) > 0.99999f) {
    ax = std::asin(sx);
    float m00 = 1 - 2 * (q.y * q.y + q.z * q.z);
    float m20 = 2 * (q.x * q.z - q.w * q.y);
    ay = std::atan2(-m20, m00);
    az = 0;
  } else {
    ax = std::asin(sx);
    float m02 = 2 * (q.x * q.z + q.w * q.y);
    float m22 = 1 - 2 * (q.x * q.x + q.y * q.y);
    float m10 = 2 * (q.x * q.y + q.w * q.z);
    float m11 = 1 - 2 * (q.x * q.x + q.z * q.z);
    ay = std::atan2(m02, m22);
    az = std::atan2(m10, m11);
  }
  return {Wrap360(ax * kRad2Deg), Wrap360(ay * kRad2Deg), Wrap360(az * kRad2Deg)};
}

Color32 Color32::FromColor(Color c) {
  // Rounds to the nearest byte: 0.5 gives 127.5 and so 128.
  auto b = [](float v) { return static_cast<uint8_t>(std::lround(Mathf::Clamp01(v) * 255.0f)); };
  return {b(c.r), b(c.g), b(c.b), b(c.a)};
}

bool Bounds::Contains(Vector3 p) const {
  Vector3 lo = min(), hi = max();
  return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
}

void Bounds::Encapsulate(Vector3 p) {
  // Works on corners, so the centre moves as the box grows: centre 0 and extent 1 on x, with a
  // point at 3, give -1 to 3, hence centre 1 and extent 2.
  Vector3 lo = min(), hi = max();
  lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
  hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  center = (lo + hi) * 0.5f;
  extents = (hi - lo) * 0.5f;
}

Matrix4x4 Matrix4x4::TRS(Vector3 t, Quaternion r, Vector3 s) {
  Matrix4x4 out;
  // The columns are the rotated, scaled axes, so a point is scaled first, then rotated, then moved
  // by t.
  Vector3 cx = r * Vector3{s.x, 0, 0}, cy = r * Vector3{0, s.y, 0}, cz = r * Vector3{0, 0, s.z};
  out.m[0][0] = cx.x; out.m[0][1] = cx.y; out.m[0][2] = cx.z; out.m[0][3] = 0;
  out.m[1][0] = cy.x; out.m[1][1] = cy.y; out.m[1][2] = cy.z; out.m[1][3] = 0;
  out.m[2][0] = cz.x; out.m[2][1] = cz.y; out.m[2][2] = cz.z; out.m[2][3] = 0;
  out.m[3][0] = t.x;  out.m[3][1] = t.y;  out.m[3][2] = t.z;  out.m[3][3] = 1;
  return out;
}

Matrix4x4 Matrix4x4::operator*(const Matrix4x4& o) const {
  Matrix4x4 r;
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += at(row, k) * o.at(k, col);
      r.at(row, col) = s;
    }
  return r;
}

Vector3 Matrix4x4::MultiplyPoint(Vector3 p) const {
  float x = at(0, 0) * p.x + at(0, 1) * p.y + at(0, 2) * p.z + at(0, 3);
  float y = at(1, 0) * p.x + at(1, 1) * p.y + at(1, 2) * p.z + at(1, 3);
  float z = at(2, 0) * p.x + at(2, 1) * p.y + at(2, 2) * p.z + at(2, 3);
  float w = at(3, 0) * p.x + at(3, 1) * p.y + at(3, 2) * p.z + at(3, 3);
  // An affine matrix gives w = 1 and needs no division; w = 0 has no finite point, so the
  // coordinates stay undivided.
  if (w != 0 && w != 1) { x /= w; y /= w; z /= w; }
  return {x, y, z};
}

Vector3 Matrix4x4::MultiplyVector(Vector3 v) const {
  return {at(0, 0) * v.x + at(0, 1) * v.y + at(0, 2) * v.z, at(1, 0) * v.x + at(1, 1) * v.y + at(1, 2) * v.z,
          at(2, 0) * v.x + at(2, 1) * v.y + at(2, 2) * v.z};
}

Matrix4x4 Matrix4x4::inverse() const {
  // Gauss-Jordan on a copy; a singular matrix gives the zero matrix.
  float a[4][8];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) { a[r][c] = at(r, c); a[r][c + 4] = r == c ? 1.0f : 0.0f; }
  for (int c = 0; c < 4; ++c) {
    int piv = c;
    // Takes the largest entry of the column as pivot, which limits rounding error and copes with a
    // zero on the diagonal of an invertible matrix.
    for (int r = c + 1; r < 4; ++r) if (std::fabs(a[r][c]) > std::fabs(a[piv][c])) piv = r;
    if (std::fabs(a[piv][c]) < 1e-12f) { Matrix4x4 z; for (auto& col : z.m) for (float& v : col) v = 0; return z; }
    if (piv != c) for (int k = 0; k < 8; ++k) std::swap(a[c][k], a[piv][k]);
    float d = a[c][c];
    for (int k = 0; k < 8; ++k) a[c][k] /= d;
    for (int r = 0; r < 4; ++r)
      if (r != c) { float f = a[r][c]; for (int k = 0; k < 8; ++k) a[r][k] -= f * a[c][k]; }
  }
  Matrix4x4 out;
  for (int r = 0; r < 4; ++r) for (int c = 0; c < 4; ++c) out.at(r, c) = a[r][c + 4];
  return out;
}

std::string ToString(Vector3 v) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "(%.2f, %.2f, %.2f)", v.x, v.y, v.z);
  return buf;
}

float Mathf::Repeat(float t, float length) {
  if (length == 0) return 0;
  // Floor makes negatives wrap upwards: Repeat(-1, 3) is -1 + 3 = 2. The clamp catches rounding
  // just outside the range.
  return Clamp(t - std::floor(t / length) * length, 0.0f, length);
}

}  // namespace engine
