/*
 * Turns a loaded key table into keys and uses them to XOR message bodies in place. ParseProtoxs
 * builds the table, and ScrambleBody and DescrambleBody share XorWithKey, so both ends must use
 * the same table and cseq. No state is kept between calls.
 */
#include "brask/net/protoxs.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace Wexa::Brask {

namespace {
constexpr size_t kCountOffset = 66;
}

ProtoxsTable ParseProtoxs(std::span<const uint8_t> bytes) {
  if (bytes.size() <= kCountOffset)
    throw std::runtime_error("initProtoxs: key table too short (" + std::to_string(bytes.size()) + " bytes)");
  const size_t n = bytes[kCountOffset];
  ProtoxsTable table;
  table.reserve(n);
  size_t pos = kCountOffset + 1;
  for (size_t i = 0; i < n; ++i) {
    if (pos >= bytes.size())
      throw std::runtime_error("initProtoxs: key table ends inside entry " + std::to_string(i));
    const size_t len = bytes[pos++];
    // A key of length 0 scrambles nothing yet its flag would claim a scrambled body.
    if (len == 0) throw std::runtime_error("initProtoxs: key " + std::to_string(i) + " has length 0");
    // pos is at most the size here, so the subtraction cannot wrap.
    if (bytes.size() - pos < len)
      throw std::runtime_error("initProtoxs: key table ends inside entry " + std::to_string(i));
    table.emplace_back(bytes.begin() + pos, bytes.begin() + pos + len);
    pos += len;
  }
  return table;
}

// With count 5, r = 0.5 gives 2; index 4 needs r = 1.
uint32_t PickProtoxsIndex(float r, size_t count) {
  if (count <= 1) return 0;
  const float v = std::floor(r * float(count - 1));
  if (!(v > 0.0f)) return 0;  // also catches NaN from a broken random source
  const uint32_t i = uint32_t(v);
  return i >= count ? uint32_t(count - 1) : i;
}

void XorWithKey(std::span<uint8_t> body, std::span<const uint8_t> key, uint32_t cseq, uint32_t c) {
  const size_t k = key.size();
  if (k == 0) return;
  // The 64-bit sum keeps a cseq near its maximum from wrapping before the modulo.
  size_t idx = (uint64_t(cseq) + c) % k;
  // Body bytes past the key's length stay plain.
  const size_t n = body.size() < k ? body.size() : k;
  for (size_t i = 0; i < n; ++i) {
    body[i] ^= key[idx];
    if (++idx == k) idx = 0;
  }
}

uint32_t ScrambleBody(const ProtoxsTable& table, std::span<uint8_t> body, uint32_t cseq, uint32_t k, uint32_t c) {
  // at() throws for an unknown key before the body changes.
  XorWithKey(body, table.at(k), cseq, c);
  // k and c must each fit a byte: k = 3, c = 5 gives 0x03050002.
  return (k << 24) | (c << 16) | kScrambledFlag;
}

bool DescrambleBody(const ProtoxsTable& table, std::span<uint8_t> body, uint32_t cseq, uint32_t flag) {
  if (!(flag & kScrambledFlag) || body.empty()) return true;
  const uint32_t k = flag >> 24, c = (flag >> 16) & 0xff;
  if (k >= table.size()) return false;
  XorWithKey(body, table[k], cseq, c);
  return true;
}

}  // namespace Wexa::Brask
