#pragma once
// Protocol Buffers wire format primitives: varints, zigzag, fixed-width values and a growable
// output buffer that reports allocation failure instead of throwing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace engine::script::pb {

enum WireType : uint32_t {
  kVarint = 0,
  kFixed64 = 1,
  kLengthDelimited = 2,
  kStartGroup = 3,
  kEndGroup = 4,
  kFixed32 = 5,
};

inline constexpr std::size_t kMaxVarintSize = 10;

inline uint64_t ZigZag64(int64_t v) { return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63); }
inline int64_t UnZigZag64(uint64_t v) { return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1); }
inline uint32_t ZigZag32(int32_t v) { return (static_cast<uint32_t>(v) << 1) ^ static_cast<uint32_t>(v >> 31); }
inline int32_t UnZigZag32(uint32_t v) { return static_cast<int32_t>(v >> 1) ^ -static_cast<int32_t>(v & 1); }

// Writes `v` at `p` (room for kMaxVarintSize) and returns the position after it.
inline uint8_t* WriteVarint(uint8_t* p, uint64_t v) {
  while (v >= 0x80) {
    *p++ = static_cast<uint8_t>(v | 0x80);
    v >>= 7;
  }
  *p++ = static_cast<uint8_t>(v);
  return p;
}

inline std::size_t VarintSize(uint64_t v) {
  std::size_t n = 1;
  while (v >= 0x80) {
    v >>= 7;
    ++n;
  }
  return n;
}

enum class VarintStatus { Ok, Truncated, Overlong };

// Reads a varint; returns the position after it, or nullptr with the reason.
inline const uint8_t* ReadVarint(const uint8_t* p, const uint8_t* end, uint64_t* out, VarintStatus* status) {
  if (p < end && *p < 0x80) {
    *out = *p;
    return p + 1;
  }
  uint64_t result = 0;
  for (unsigned shift = 0; shift < 64; shift += 7) {
    if (p >= end) {
      *status = VarintStatus::Truncated;
      return nullptr;
    }
    uint8_t byte = *p++;
    result |= static_cast<uint64_t>(byte & 0x7f) << shift;
    if (byte < 0x80) {
      *out = result;
      return p;
    }
  }
  *status = VarintStatus::Overlong;
  return nullptr;
}

inline uint32_t LoadFixed32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);  // the wire is little-endian, as is every target we build for
  return v;
}

inline uint64_t LoadFixed64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Output bytes. Callers reserve room with Ensure before the Put calls.
class WireBuffer {
 public:
  WireBuffer() = default;
  WireBuffer(const WireBuffer&) = delete;
  WireBuffer& operator=(const WireBuffer&) = delete;
  ~WireBuffer() { std::free(data_); }

  uint8_t* data() { return data_; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  void clear() { size_ = 0; }
  void Release() {
    std::free(data_);
    data_ = nullptr;
    size_ = capacity_ = 0;
  }

  [[nodiscard]] bool Ensure(std::size_t extra) { return capacity_ - size_ >= extra || Grow(extra); }

  void PutByte(uint8_t b) { data_[size_++] = b; }
  void PutVarint(uint64_t v) { size_ = static_cast<std::size_t>(WriteVarint(data_ + size_, v) - data_); }
  void PutFixed32(uint32_t v) {
    std::memcpy(data_ + size_, &v, 4);
    size_ += 4;
  }
  void PutFixed64(uint64_t v) {
    std::memcpy(data_ + size_, &v, 8);
    size_ += 8;
  }
  // A key of at most five bytes from an array of eight or more, into room for eight.
  void PutKeyBytes(const uint8_t* key, std::size_t n) {
    std::memcpy(data_ + size_, key, 8);
    size_ += n;
  }
  void PutBytes(const void* p, std::size_t n) {
    if (n != 0) std::memcpy(data_ + size_, p, n);
    size_ += n;
  }

  // A length prefix is written after its body: one byte is reserved, and the body is moved up
  // when the length needs more.
  std::size_t BeginLength() {
    data_[size_] = 0;
    return size_++;
  }
  [[nodiscard]] bool EndLength(std::size_t at) {
    std::size_t length = size_ - at - 1;
    std::size_t n = VarintSize(length);
    if (n > 1) {
      if (!Ensure(n - 1)) return false;
      std::memmove(data_ + at + n, data_ + at + 1, length);
      size_ += n - 1;
    }
    WriteVarint(data_ + at, length);
    return true;
  }

 private:
  bool Grow(std::size_t extra) {
    std::size_t want = capacity_ == 0 ? 256 : capacity_;
    while (want - size_ < extra) {
      if (want > SIZE_MAX / 2) return false;
      want *= 2;
    }
    void* p = std::realloc(data_, want);
    if (p == nullptr) return false;
    data_ = static_cast<uint8_t*>(p);
    capacity_ = want;
    return true;
  }

  uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace engine::script::pb
