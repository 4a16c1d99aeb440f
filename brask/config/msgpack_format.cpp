#include "brask/config/msgpack_format.h"

namespace Wexa::Brask {

namespace {
const char* TypeName(msgpack::type::object_type t) {
  switch (t) {
    case msgpack::type::NIL: return "nil";
    case msgpack::type::BOOLEAN: return "boolean";
    case msgpack::type::POSITIVE_INTEGER: return "positive integer";
    case msgpack::type::NEGATIVE_INTEGER: return "negative integer";
    case msgpack::type::FLOAT32: return "float 32";
    case msgpack::type::FLOAT64: return "float 64";
    case msgpack::type::STR: return "str";
    case msgpack::type::BIN: return "bin";
    case msgpack::type::ARRAY: return "array";
    case msgpack::type::MAP: return "map";
    case msgpack::type::EXT: return "ext";
  }
  return "unknown";
}

// An integer element as a 64-bit value, when it is one and fits in [lo, hi].
int64_t ReadInteger(const msgpack::object& o, int64_t lo, int64_t hi, const char* expected) {
  int64_t v;
  if (o.type == msgpack::type::POSITIVE_INTEGER) {
    if (o.via.u64 > static_cast<uint64_t>(hi)) throw RecordFormatError(std::string(expected) + " out of range");
    v = static_cast<int64_t>(o.via.u64);
  } else if (o.type == msgpack::type::NEGATIVE_INTEGER) {
    v = o.via.i64;
  } else {
    ThrowWrongType(o, expected);
  }
  if (v < lo || v > hi) throw RecordFormatError(std::string(expected) + " out of range");
  return v;
}
}  // namespace

void ThrowOutOfRange(const char* expected) { throw RecordFormatError(std::string(expected) + " out of range"); }

void ThrowWrongType(const msgpack::object& o, const char* expected) {
  throw RecordFormatError(std::string("expected ") + expected + ", found " + TypeName(o.type));
}

uint8_t Formatter<uint8_t>::Read(RecordReader&, const msgpack::object& o) {
  return static_cast<uint8_t>(ReadInteger(o, 0, 255, "8-bit unsigned integer"));
}

bool Formatter<bool>::Read(RecordReader&, const msgpack::object& o) {
  if (o.type != msgpack::type::BOOLEAN) ThrowWrongType(o, "boolean");
  return o.via.boolean;
}

std::string Formatter<std::string>::Read(RecordReader&, const msgpack::object& o) {
  if (o.type != msgpack::type::STR) ThrowWrongType(o, "str");
  return std::string(o.via.str.ptr, o.via.str.size);
}

msgpack::object_handle UnpackBounded(std::string_view bytes, const MessagePackOptions& options) {
  const std::size_t n = bytes.size();
  // Every record is at least one array level and its lists and maps add one each.
  const std::size_t depth = static_cast<std::size_t>(options.maxDepth > 0 ? options.maxDepth : 0) * 2 + 2;
  msgpack::unpack_limit limit(n, n, n, n, n, depth);
  std::size_t offset = 0;
  try {
    // Strings refer into the caller's buffer: the decoders copy what they keep before it goes.
    return msgpack::unpack(
        bytes.data(), n, offset, [](msgpack::type::object_type, std::size_t, void*) { return true; }, nullptr, limit);
  } catch (const msgpack::insufficient_bytes&) {
    throw RecordFormatError("truncated buffer");
  } catch (const msgpack::depth_size_overflow&) {
    throw RecordFormatError("nesting deeper than the reader's limit of " + std::to_string(options.maxDepth));
  } catch (const msgpack::size_overflow&) {
    throw RecordFormatError("a count larger than the buffer");
  } catch (const msgpack::parse_error& e) {
    throw RecordFormatError(std::string("malformed MessagePack: ") + e.what());
  } catch (const msgpack::unpack_error& e) {
    throw RecordFormatError(std::string("malformed MessagePack: ") + e.what());
  }
}

}  // namespace Wexa::Brask
