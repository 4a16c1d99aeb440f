#pragma once
// Reading JSON text with rapidjson's SAX reader under the module's own rules: the text is read
// through a stream bounded by its length, numbers are converted correctly rounded, an escaped
// lone surrogate is refused and nesting is limited. Both decode (into Lua values) and the
// Document type (into a DOM) read through here.
#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "engine/script/modules/json_string.h"

namespace engine::script::json {

// Deeper documents (and cyclic tables) are refused rather than exhausting the C stack.
inline constexpr int kMaxDepth = 1000;

// A read-only stream over [begin, end). Past the end it reads NUL and does not move, so a
// truncated UTF-8 sequence or escape never reads beyond the text.
class BoundedStream {
 public:
  using Ch = char;
  BoundedStream(const char* begin, std::size_t length) : cur_(begin), begin_(begin), end_(begin + length) {}

  Ch Peek() const { return cur_ < end_ ? *cur_ : '\0'; }
  Ch Take() { return cur_ < end_ ? *cur_++ : '\0'; }
  std::size_t Tell() const { return static_cast<std::size_t>(cur_ - begin_); }
  const char* Begin() const { return begin_; }

  // For the reader's string scan below.
  const char* Current() const { return cur_; }
  const char* End() const { return end_; }
  void Skip(std::size_t n) { cur_ += n; }

  Ch* PutBegin() { return nullptr; }
  void Put(Ch) {}
  void Flush() {}
  std::size_t PutEnd(Ch*) { return 0; }

 private:
  const char* cur_;
  const char* begin_;
  const char* end_;
};

}  // namespace engine::script::json

// The reader works on a local copy of a stream that allows it (kept in registers, not reread
// after every write), as it does for its own string stream.
template <>
struct rapidjson::StreamTraits<engine::script::json::BoundedStream> {
  enum { copyOptimization = 1 };
};

namespace rapidjson {

// Without the encoding check (the text was checked whole beforehand) the reader lets a stream
// type copy the plain run of a string at once: everything up to a quote, a backslash or a
// control character.
template <>
template <>
inline void GenericReader<UTF8<>, UTF8<>, CrtAllocator>::ScanCopyUnescapedString(
    engine::script::json::BoundedStream& is, StackStream<char>& os) {
  const char* p = is.Current();
  const char* end = is.End();
  const char* q = p;
#ifdef __SSE2__
  // Sixteen bytes at a time: a byte stops the run when it is at most 0x1F, a quote or a backslash.
  const __m128i low = _mm_set1_epi8(0x1F);
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  while (end - q >= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    __m128i stop = _mm_or_si128(_mm_cmpeq_epi8(_mm_max_epu8(v, low), low),
                                _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)));
    int mask = _mm_movemask_epi8(stop);
    if (mask != 0) {
      q += __builtin_ctz(static_cast<unsigned>(mask));
      end = q;  // the stop is found; the loop below ends at once
      break;
    }
    q += 16;
  }
#endif
  while (q < end) {
    unsigned char c = static_cast<unsigned char>(*q);
    if (c < 0x20 || c == '"' || c == '\\') break;
    ++q;
  }
  std::size_t n = static_cast<std::size_t>(q - p);
  if (n == 0) return;
  std::memcpy(os.Push(static_cast<SizeType>(n)), p, n);
  is.Skip(n);
}

}  // namespace rapidjson

namespace engine::script::json {

// A number's text as the reader matched it (JSON grammar already checked).
struct Number {
  enum Kind { Integer, Float, TooBig } kind;
  int64_t integer;
  double value;
};

// Integers that fit int64 stay integers; everything else is the nearest double.
Number ParseNumber(const char* text, std::size_t length);

// Offset of the first escaped low surrogate without a high one before it, in the string whose
// closing quote is at `quote`; SIZE_MAX when there is none.
std::size_t LoneLowSurrogate(const BoundedStream& stream, std::size_t quote);

enum class Abort { None, TooDeep, NumberTooBig, Surrogate, Sink };

// Sits between the reader and a sink with the handler interface that takes typed numbers
// (a rapidjson::Document, or the Lua value builder).
template <class Sink>
class CheckedHandler {
 public:
  explicit CheckedHandler(Sink& sink) : sink_(sink) {}

  Abort abort() const { return abort_; }
  int maxDepth() const { return maxDepth_; }

  bool Null() { return Sunk(sink_.Null()); }
  bool Bool(bool b) { return Sunk(sink_.Bool(b)); }
  bool Int(int i) { return Sunk(sink_.Int64(i)); }
  bool Uint(unsigned u) { return Sunk(sink_.Int64(u)); }
  bool Int64(int64_t i) { return Sunk(sink_.Int64(i)); }
  bool Uint64(uint64_t u) {
    if (u <= static_cast<uint64_t>(INT64_MAX)) return Sunk(sink_.Int64(static_cast<int64_t>(u)));
    return Sunk(sink_.Double(static_cast<double>(u)));
  }
  bool Double(double d) { return Sunk(sink_.Double(d)); }
  bool RawNumber(const char* s, rapidjson::SizeType n, bool) {
    Number number = ParseNumber(s, n);
    switch (number.kind) {
      case Number::Integer:
        return Sunk(sink_.Int64(number.integer));
      case Number::Float:
        return Sunk(sink_.Double(number.value));
      case Number::TooBig:
        break;
    }
    abort_ = Abort::NumberTooBig;
    return false;
  }
  bool String(const char* s, rapidjson::SizeType n, bool copy) {
    return Checked(s, n) && Sunk(sink_.String(s, n, copy));
  }
  bool Key(const char* s, rapidjson::SizeType n, bool copy) { return Checked(s, n) && Sunk(sink_.Key(s, n, copy)); }
  bool StartObject() { return Open() && Sunk(sink_.StartObject()); }
  bool EndObject(rapidjson::SizeType n) {
    --depth_;
    return Sunk(sink_.EndObject(n));
  }
  bool StartArray() { return Open() && Sunk(sink_.StartArray()); }
  bool EndArray(rapidjson::SizeType n) {
    --depth_;
    return Sunk(sink_.EndArray(n));
  }

 private:
  bool Sunk(bool ok) {
    if (!ok && abort_ == Abort::None) abort_ = Abort::Sink;
    return ok;
  }
  bool Open() {
    if (++depth_ > kMaxDepth) {
      abort_ = Abort::TooDeep;
      return false;
    }
    if (depth_ > maxDepth_) maxDepth_ = depth_;
    return true;
  }
  // The reader turns "\uDC00" into bytes that are not UTF-8; raw text is already validated,
  // so an encoded surrogate (ED A0..BF) can only come from such an escape.
  bool Checked(const char* s, std::size_t n) {
    const char* end = s + n;
    for (const char* p = s; (p = static_cast<const char*>(std::memchr(p, '\xED', end - p))) != nullptr; ++p) {
      if (p + 1 < end && static_cast<unsigned char>(p[1]) >= 0xA0) {
        abort_ = Abort::Surrogate;
        return false;
      }
    }
    return true;
  }

  Sink& sink_;
  int depth_ = 0;
  int maxDepth_ = 0;
  Abort abort_ = Abort::None;
};

// Parsed without recursion (the handler also stops at 1000 levels). Numbers reach the handler as
// text (converted by ParseNumber). Text that is UTF-8 throughout
// (checked in one fast pass) is read without the reader's per-character check; other text is
// read with it, so that the error names the reader's offset.
inline constexpr unsigned kFastParseFlags = rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseIterativeFlag;
inline constexpr unsigned kCheckedParseFlags = kFastParseFlags | rapidjson::kParseValidateEncodingFlag;

// Where and why a read failed: the message (a sentence, as rapidjson words its own) and the
// byte offset.
struct ReadError {
  const char* message;
  std::size_t offset;
};

// rapidjson's English message for a parse error (it ends with a full stop).
inline const char* ReadErrorMessage(rapidjson::ParseErrorCode code) { return rapidjson::GetParseError_En(code); }

// Reads the whole stream into the handler's sink; returns false and fills `error` when the text
// is not exactly one JSON value (a refusal by the sink itself reads as `sinkMessage`).
template <class Sink>
bool ReadJson(rapidjson::Reader& reader, std::size_t length, CheckedHandler<Sink>& handler, BoundedStream& stream,
              ReadError& error, const char* sinkMessage) {
  rapidjson::ParseResult result = IsUtf8(stream.Begin(), length) ? reader.Parse<kFastParseFlags>(stream, handler)
                                                                  : reader.Parse<kCheckedParseFlags>(stream, handler);
  if (result.IsError()) {
    error.offset = result.Offset();
    switch (handler.abort()) {
      case Abort::TooDeep:
        error.message = "Nesting deeper than 1000 levels.";
        return false;
      case Abort::NumberTooBig:
        error.message = ReadErrorMessage(rapidjson::kParseErrorNumberTooBig);
        return false;
      case Abort::Surrogate:
        error.message = ReadErrorMessage(rapidjson::kParseErrorStringUnicodeSurrogateInvalid);
        // The reader stops just after the string's closing quote.
        error.offset = LoneLowSurrogate(stream, result.Offset() - 1);
        return false;
      case Abort::Sink:
        error.message = sinkMessage;
        return false;
      case Abort::None:
        break;
    }
    if (result.Code() == rapidjson::kParseErrorDocumentEmpty && stream.Tell() < length) {
      error.message = "Unexpected NUL character.";
      error.offset = stream.Tell();
      return false;
    }
    error.message = ReadErrorMessage(result.Code());
    return false;
  }
  if (stream.Tell() != length) {
    // Only an embedded NUL stops the reader early on a valid document.
    error.message = "Unexpected NUL character.";
    error.offset = stream.Tell();
    return false;
  }
  return true;
}

}  // namespace engine::script::json
