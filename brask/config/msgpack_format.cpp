#include "brask/config/msgpack_format.h"

namespace Wexa::Brask {

namespace {
using Byte = unsigned char;

[[noreturn]] void ThrowTruncated() { throw RecordFormatError("truncated buffer"); }

uint64_t LoadBigEndian(const Byte* p, std::size_t n) {
  uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v = v << 8 | p[i];
  return v;
}

// One element's header: a value, or an array or map with its element or pair count.
enum class Shape { kValue, kArray, kMap };
struct Element {
  Shape shape;
  uint32_t count;
};

// Moves p past the element at p: all of it for a value, its header for an array or map. Fails as
// msgpack-cxx's unpacker does: bytes run out, or the one reserved header byte.
Element Next(const Byte*& p, const Byte* end) {
  auto need = [&](uint64_t n) {
    if (static_cast<uint64_t>(end - p) < n) ThrowTruncated();
  };
  auto fixed = [&](std::size_t n) {
    need(n);
    p += n;
    return Element{Shape::kValue, 0};
  };
  // A str, bin or ext: its length in lengthBytes, then the body (an ext's holds its type too).
  auto body = [&](std::size_t lengthBytes, uint64_t extra) {
    need(lengthBytes);
    const uint64_t n = LoadBigEndian(p, lengthBytes) + extra;
    p += lengthBytes;
    return fixed(n);
  };
  auto container = [&](Shape shape, std::size_t countBytes) {
    need(countBytes);
    const auto count = static_cast<uint32_t>(LoadBigEndian(p, countBytes));
    p += countBytes;
    return Element{shape, count};
  };

  if (p == end) ThrowTruncated();
  const Byte b = *p++;
  if (b <= 0x7f || b >= 0xe0) return {Shape::kValue, 0};
  if (b <= 0x8f) return {Shape::kMap, b & 0x0fu};
  if (b <= 0x9f) return {Shape::kArray, b & 0x0fu};
  if (b <= 0xbf) return fixed(b & 0x1f);
  switch (b) {
    case 0xc1: throw RecordFormatError("malformed MessagePack: parse error");
    case 0xc4: return body(1, 0);
    case 0xc5: return body(2, 0);
    case 0xc6: return body(4, 0);
    case 0xc7: return body(1, 1);
    case 0xc8: return body(2, 1);
    case 0xc9: return body(4, 1);
    case 0xca: return fixed(4);
    case 0xcb: return fixed(8);
    case 0xcc: return fixed(1);
    case 0xcd: return fixed(2);
    case 0xce: return fixed(4);
    case 0xcf: return fixed(8);
    case 0xd0: return fixed(1);
    case 0xd1: return fixed(2);
    case 0xd2: return fixed(4);
    case 0xd3: return fixed(8);
    case 0xd4: return fixed(2);
    case 0xd5: return fixed(3);
    case 0xd6: return fixed(5);
    case 0xd7: return fixed(9);
    case 0xd8: return fixed(17);
    case 0xd9: return body(1, 0);
    case 0xda: return body(2, 0);
    case 0xdb: return body(4, 0);
    case 0xdc: return container(Shape::kArray, 2);
    case 0xdd: return container(Shape::kArray, 4);
    case 0xde: return container(Shape::kMap, 2);
    case 0xdf: return container(Shape::kMap, 4);
    default: return {Shape::kValue, 0};  // nil, false, true
  }
}

// Walks the first value in bytes without recursion: no count above the buffer's size. Containers
// may nest to any depth here (each open one costs a byte of input at least); the record depth
// limit applies to the records the reader enters, not to elements it skips.
void CheckStructure(std::string_view bytes) {
  const Byte* p = reinterpret_cast<const Byte*>(bytes.data());
  const Byte* const end = p + bytes.size();
  // The elements still to come in each open array or map (two per map pair).
  std::vector<uint64_t> open;
  do {
    // Float 32 and one-byte values make most of a record: stepped over here, without the general
    // element reader.
    Element e{Shape::kValue, 0};
    if (p != end && (*p == 0xca || *p <= 0x7f || *p >= 0xe0 || *p == 0xc0 || *p == 0xc2 || *p == 0xc3)) {
      const std::size_t size = *p == 0xca ? 5 : 1;
      if (static_cast<std::size_t>(end - p) < size) ThrowTruncated();
      p += size;
    } else {
      e = Next(p, end);
    }
    if (e.shape != Shape::kValue) {
      if (e.count > bytes.size()) throw RecordFormatError("a count larger than the buffer");
      if (e.count != 0) {
        open.push_back(e.shape == Shape::kMap ? uint64_t{e.count} * 2 : e.count);
        continue;
      }
    }
    while (!open.empty() && --open.back() == 0) open.pop_back();
  } while (!open.empty());
}

const char* TypeName(const Byte* p, const Byte* end) {
  const Byte b = *p;
  if (b <= 0x7f) return "positive integer";
  if (b >= 0xe0) return "negative integer";
  if (b <= 0x8f || b == 0xde || b == 0xdf) return "map";
  if (b <= 0x9f || b == 0xdc || b == 0xdd) return "array";
  if (b <= 0xbf || (b >= 0xd9 && b <= 0xdb)) return "str";
  if (b >= 0xcc && b <= 0xcf) return "positive integer";
  // Signed forms holding a value of zero or more count as positive, as in msgpack-cxx's objects.
  if (b >= 0xd0 && b <= 0xd3) {
    if (end - p < 2) ThrowTruncated();
    return p[1] & 0x80 ? "negative integer" : "positive integer";
  }
  if (b >= 0xc4 && b <= 0xc6) return "bin";
  if ((b >= 0xc7 && b <= 0xc9) || (b >= 0xd4 && b <= 0xd8)) return "ext";
  switch (b) {
    case 0xc0: return "nil";
    case 0xc2:
    case 0xc3: return "boolean";
    case 0xca: return "float 32";
    case 0xcb: return "float 64";
  }
  return "unknown";
}
}  // namespace

RecordReader::RecordReader(std::string_view bytes, const MessagePackOptions& options)
    : _p(reinterpret_cast<const Byte*>(bytes.data())), _end(_p + bytes.size()), _options(options) {
  CheckStructure(bytes);
}

void RecordReader::ThrowTooDeep() const {
  throw RecordFormatError("nesting deeper than the reader's limit of " + std::to_string(_options.maxDepth));
}

void RecordReader::ThrowWrongType(const char* expected) const {
  if (_p == _end) ThrowTruncated();
  throw RecordFormatError(std::string("expected ") + expected + ", found " + TypeName(_p, _end));
}

void RecordReader::Skip(uint64_t count) {
  // The checked structure bounds count by the buffer's size.
  while (count != 0) {
    --count;
    const Element e = Next(_p, _end);
    if (e.shape != Shape::kValue) count += e.shape == Shape::kMap ? uint64_t{e.count} * 2 : e.count;
  }
}

int64_t RecordReader::IntegerSlow(int64_t lo, int64_t hi, const char* expected) {
  if (_p == _end) ThrowTruncated();
  const Byte b = *_p;
  std::size_t size;
  bool isSigned;
  if (b <= 0x7f || b >= 0xe0) {
    size = 0;
    isSigned = true;
  } else if (b >= 0xcc && b <= 0xcf) {
    size = std::size_t{1} << (b - 0xcc);
    isSigned = false;
  } else if (b >= 0xd0 && b <= 0xd3) {
    size = std::size_t{1} << (b - 0xd0);
    isSigned = true;
  } else {
    ThrowWrongType(expected);
  }
  if (static_cast<std::size_t>(_end - _p) <= size) ThrowTruncated();
  const uint64_t raw = size == 0 ? b : LoadBigEndian(_p + 1, size);
  bool inRange;
  int64_t v = 0;
  if (!isSigned) {
    inRange = raw <= static_cast<uint64_t>(hi);
    v = static_cast<int64_t>(raw);
  } else {
    // Sign-extend from the form's width.
    const unsigned shift = size == 0 ? 56 : 64 - 8 * static_cast<unsigned>(size);
    v = static_cast<int64_t>(raw << shift) >> shift;
    inRange = true;
  }
  if (!inRange || v < lo || v > hi) throw RecordFormatError(std::string(expected) + " out of range");
  _p += 1 + size;
  return v;
}

float RecordReader::FloatSlow() {
  if (_p == _end) ThrowTruncated();
  const Byte b = *_p;
  if (b == 0xca || b == 0xcb) {
    const std::size_t size = b == 0xca ? 4 : 8;
    if (static_cast<std::size_t>(_end - _p) <= size) ThrowTruncated();
    const uint64_t raw = LoadBigEndian(_p + 1, size);
    _p += 1 + size;
    return size == 4 ? std::bit_cast<float>(static_cast<uint32_t>(raw)) : static_cast<float>(std::bit_cast<double>(raw));
  }
  const bool isInteger = b <= 0x7f || b >= 0xe0 || (b >= 0xcc && b <= 0xd3);
  if (!isInteger) ThrowWrongType("float");
  // Unsigned forms above the signed range convert from their unsigned value.
  if (b == 0xcf) {
    if (_end - _p <= 8) ThrowTruncated();
    const uint64_t raw = LoadBigEndian(_p + 1, 8);
    _p += 9;
    return static_cast<float>(raw);
  }
  return static_cast<float>(IntegerSlow(std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), "float"));
}

bool RecordReader::Boolean() {
  if (_p != _end && (*_p == 0xc2 || *_p == 0xc3)) return *_p++ == 0xc3;
  ThrowWrongType("boolean");
}

std::string_view RecordReader::StrSlow() {
  if (_p == _end) ThrowTruncated();
  const Byte b = *_p;
  const Byte* start = _p;
  if ((b & 0xe0) != 0xa0 && (b < 0xd9 || b > 0xdb)) ThrowWrongType("str");
  Next(_p, _end);
  const std::size_t header = (b & 0xe0) == 0xa0 ? 1 : 1 + (std::size_t{1} << (b - 0xd9));
  return std::string_view(reinterpret_cast<const char*>(start + header), static_cast<std::size_t>(_p - start) - header);
}

uint32_t RecordReader::ContainerSlow(bool map) {
  if (_p == _end) ThrowTruncated();
  const Byte b = *_p;
  const bool matches = map ? (b & 0xf0) == 0x80 || b == 0xde || b == 0xdf : (b & 0xf0) == 0x90 || b == 0xdc || b == 0xdd;
  if (!matches) ThrowWrongType(map ? "map" : "array");
  const Element e = Next(_p, _end);
  // Each element takes a byte at least: a count beyond what is left cannot be real.
  if (e.count > static_cast<uint64_t>(_end - _p)) ThrowTruncated();
  return e.count;
}

}  // namespace Wexa::Brask
