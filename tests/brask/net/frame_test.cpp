/*
 * Checks the frame format from both ends: ProtoWriter builds frames, ParseFrame reads one from a
 * span, and MsgRecvBuffer finds them in a stream that arrives in pieces. A frame is a 28-byte
 * big-endian header followed by the body, and its length field counts both. The buffer tests
 * repeat the connection's cycle of preparing, copying in, committing and parsing, then compare the
 * frames delivered with those sent.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "brask/net/frame_reader.h"
#include "brask/net/msg_recv_buffer.h"
#include "brask/net/proto_writer.h"

using namespace Wexa::Brask;

namespace {

// Writes the length exactly as given, without checking it against the real size, so tests can
// claim lengths that are invalid or not yet filled. Bytes 8 to 15, the user id, stay zero.
std::vector<uint8_t> Header(uint32_t length, uint32_t proto, uint32_t cseq = 0, uint32_t sseq = 0, uint32_t flag = 0) {
  std::vector<uint8_t> h(28, 0);
  wire::WriteU32(h.data(), length);
  wire::WriteU32(h.data() + 4, proto);
  wire::WriteU32(h.data() + 16, cseq);
  wire::WriteU32(h.data() + 20, sseq);
  wire::WriteU32(h.data() + 24, flag);
  return h;
}

// Holds its own copy of the body, so a frame can still be compared after the buffer has been
// compacted or written over.
struct Got {
  uint32_t proto, cseq, sseq, flag;
  std::vector<uint8_t> body;
  bool operator==(const Got&) const = default;
};

// Feeds `stream` through a receive buffer the way the connection reads it: at most `chunk(i)`
// bytes per read, never more than the buffer offers, compaction where the connection does it.
template <class ChunkFn>
std::vector<Got> FeedThroughBuffer(MsgRecvBuffer& buf, const std::vector<uint8_t>& stream, ChunkFn chunk) {
  std::vector<Got> out;
  size_t pos = 0;
  while (pos < stream.size()) {
    buf.PrepareRead();
    const size_t space = size_t(buf.WriteSpace());
    // No space here would mean the pending frame could never be completed.
    EXPECT_GT(space, 0u);
    const size_t n = std::min({chunk(), space, stream.size() - pos});
    std::memcpy(buf.WritePos(), stream.data() + pos, n);
    pos += n;
    // ParseFrames() works on committed bytes, so the commit follows the copy and comes before the
    // parse.
    buf.Commit(int32_t(n));
    auto stop = buf.ParseFrames([&](const FrameView& f) {
      out.push_back({f.proto, f.cseq, f.sseq, f.flag, {f.body.begin(), f.body.end()}});
      return true;
    });
    EXPECT_EQ(stop, MsgRecvBuffer::Stop::NeedMore);
    // When the pending frame would run past the end of the buffer, its bytes move to the front so
    // that the rest can be read.
    if (!buf.FrameFits()) buf._MoveBuffer();
  }
  return out;
}

}  // namespace

TEST(NetProtoWriter, GoldenFrame) {
  const std::vector<uint8_t> body{0xAA, 0xBB, 0xCC};
  // In order: length 0x1F (28 + 3 = 31), id 0x3E9 (1001), the user id 42 in eight bytes, cseq 5,
  // sseq 7, flag 0, then the body.
  const std::vector<uint8_t> expected{0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x03, 0xE9, 0x00, 0x00, 0x00,
                                      0x00, 0x00, 0x00, 0x00, 0x2A, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00,
                                      0x00, 0x07, 0x00, 0x00, 0x00, 0x00, 0xAA, 0xBB, 0xCC};
  EXPECT_EQ(ProtoWriter().write(1001, 42, 5, 7, 0, body), expected);

  FrameParse p = ParseFrame(expected);
  ASSERT_EQ(p.status, FrameStatus::Complete);
  EXPECT_EQ(p.length, 31u);
  EXPECT_EQ(p.frame.proto, 1001u);
  EXPECT_EQ(p.frame.cseq, 5u);
  EXPECT_EQ(p.frame.sseq, 7u);
  EXPECT_EQ(p.frame.flag, 0u);
  EXPECT_EQ(std::vector<uint8_t>(p.frame.body.begin(), p.frame.body.end()), body);
}

TEST(NetProtoWriter, EmptyBodyAndNegativeUserId) {
  const auto f = ProtoWriter().write(7, -1, 1, 2, 3);
  ASSERT_EQ(f.size(), 28u);
  // 0x1C is 28, a header with no body.
  EXPECT_EQ(wire::ReadU32(f.data()), 0x1Cu);
  for (int i = 8; i < 16; ++i) EXPECT_EQ(f[size_t(i)], 0xFF) << i;  // two's complement, big-endian
  FrameParse p = ParseFrame(f);
  ASSERT_EQ(p.status, FrameStatus::Complete);
  EXPECT_TRUE(p.frame.body.empty());
}

TEST(NetFrameReader, LengthBounds) {
  struct Case { uint32_t length; FrameStatus status; };
  // Valid lengths run from 28 to 1048576, both included. The last two values are negative as
  // signed 32-bit numbers, so a signed check against the upper bound alone would let them pass.
  const Case cases[] = {
      {0, FrameStatus::Invalid},          {27, FrameStatus::Invalid},
      {28, FrameStatus::Complete},        {29, FrameStatus::Complete},
      {1048576, FrameStatus::Complete},   {1048577, FrameStatus::Invalid},
      {0x80000000u, FrameStatus::Invalid}, {0xFFFFFFFFu, FrameStatus::Invalid},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = Header(c.length, 1);
    // Invalid lengths get no body: they must be refused from the header alone, not reported as
    // needing more bytes.
    if (c.status == FrameStatus::Complete) bytes.resize(c.length, 0x5A);
    FrameParse p = ParseFrame(bytes);
    EXPECT_EQ(p.status, c.status) << c.length;
    EXPECT_EQ(p.length, c.length);
    EXPECT_EQ(IsValidFrameLength(c.length), c.status == FrameStatus::Complete) << c.length;
    if (p.status == FrameStatus::Complete) {
      EXPECT_EQ(p.frame.body.size(), c.length - 28);
    }
  }
}

TEST(NetFrameReader, WaitsForWholeFrame) {
  std::vector<uint8_t> bytes = Header(40, 1);
  bytes.resize(40, 1);
  // Three bytes do not even hold the length field.
  EXPECT_EQ(ParseFrame(std::span(bytes).first(3)).status, FrameStatus::NeedMore);
  FrameParse partial = ParseFrame(std::span(bytes).first(39));
  EXPECT_EQ(partial.status, FrameStatus::NeedMore);
  // The length is reported as soon as its field can be read, although one byte of the frame is
  // still to come.
  EXPECT_EQ(partial.length, 40u);
  EXPECT_EQ(ParseFrame(bytes).status, FrameStatus::Complete);
}

TEST(NetFrameReader, IdBitsAndUnsignedFields) {
  // Bit 31 is cleared before delivery; bit 30 belongs to the id.
  const std::vector<uint8_t> compressed = Header(28, 1001u | 0x80000000u, 0x80000001u, 0xFFFFFFFFu, 0x80000000u);
  FrameParse p = ParseFrame(compressed);
  ASSERT_EQ(p.status, FrameStatus::Complete);
  EXPECT_EQ(p.frame.proto, 1001u);
  // The id as sent stays available, so the cleared top bit can still be seen.
  EXPECT_EQ(p.frame.wireProto, 1001u | 0x80000000u);
  EXPECT_EQ(p.frame.cseq, 0x80000001u);
  EXPECT_EQ(p.frame.sseq, 0xFFFFFFFFu);
  EXPECT_EQ(p.frame.flag, 0x80000000u);

  FrameParse q = ParseFrame(Header(28, 1001u | 0x40000000u));
  // 1001 + 1073741824 (bit 30).
  EXPECT_EQ(q.frame.proto, 1073742825u);
}

TEST(NetRecvBuffer, SameFramesWholeByteByByteAndInRandomChunks) {
  std::mt19937 rng(1234);
  std::vector<Got> sent;
  std::vector<uint8_t> stream;
  for (int i = 0; i < 300; ++i) {
    // Every seventh id has bit 31 forced on, so the clearing of that bit is tested whatever the
    // generator yields. The fixed seed makes each run send the same stream.
    Got g{uint32_t(rng()) | (i % 7 == 0 ? 0x80000000u : 0u), uint32_t(rng()), uint32_t(rng()), uint32_t(rng()), {}};
    // Six of the 300 bodies are 70000 bytes long; the others stay below 600.
    const size_t len = (i % 50 == 0) ? 70000 : rng() % 600;
    g.body.resize(len);
    for (auto& b : g.body) b = uint8_t(rng());
    auto frame = ProtoWriter().write(g.proto, 1, g.cseq, g.sseq, g.flag, g.body);
    stream.insert(stream.end(), frame.begin(), frame.end());
    // The frame was written with bit 31 as generated, but the parser delivers the id without it,
    // so the expected value drops it too.
    g.proto &= ~0x80000000u;
    sent.push_back(std::move(g));
  }

  MsgRecvBuffer whole;
  // No limit of its own: each read fills whatever space the buffer offers.
  EXPECT_EQ(FeedThroughBuffer(whole, stream, [] { return SIZE_MAX; }), sent);
  MsgRecvBuffer bytewise;
  EXPECT_EQ(FeedThroughBuffer(bytewise, stream, [] { return size_t(1); }), sent);
  for (uint32_t seed : {1u, 2u, 3u}) {
    std::mt19937 cr(seed);
    MsgRecvBuffer chunked;
    EXPECT_EQ(FeedThroughBuffer(chunked, stream, [&] { return size_t(1 + cr() % 5000); }), sent) << seed;
  }
}

TEST(NetRecvBuffer, LargestFramesAcrossTheCompactionBound) {
  // Frames of 1,000,000 bytes followed by full 1 MiB frames: each big frame starts far into the
  // buffer, does not fit, and must arrive whole after the buffer is compacted.
  std::vector<Got> sent;
  std::vector<uint8_t> stream;
  for (int i = 0; i < 6; ++i) {
    Got g{uint32_t(i + 1), uint32_t(i), 0, 0, {}};
    // The sizes count the header: even frames are 1000000 bytes in all, odd ones exactly the
    // largest allowed.
    g.body.resize((i % 2 ? kMaxFrameLength : 1000000) - 28);
    // The pattern depends on both position and frame, so shifted bytes or mixed-up frames show as
    // a mismatch.
    for (size_t j = 0; j < g.body.size(); ++j) g.body[j] = uint8_t(j * 31 + i);
    auto frame = ProtoWriter().write(g.proto, 0, g.cseq, 0, 0, g.body);
    stream.insert(stream.end(), frame.begin(), frame.end());
    sent.push_back(std::move(g));
  }
  for (size_t chunk : {size_t(SIZE_MAX), size_t(65536), size_t(999999)}) {
    MsgRecvBuffer buf;
    EXPECT_EQ(FeedThroughBuffer(buf, stream, [&] { return chunk; }), sent) << chunk;
    EXPECT_EQ(buf.recvBytes, 0);
    // Once the last frame is consumed, the start position is back at 0 and the whole buffer can be
    // used again.
    EXPECT_EQ(buf.startPos, 0);
  }
}

TEST(NetRecvBuffer, ReadFromTheStartBoundCompactsFirst) {
  MsgRecvBuffer buf;
  // One frame that ends exactly at 1,048,576, then 2 bytes of the next.
  std::vector<uint8_t> first = ProtoWriter().write(1, 0, 0, 0, 0, std::vector<uint8_t>(kMaxFrameLength - 28, 7));
  std::memcpy(buf.WritePos(), first.data(), first.size());
  buf.Commit(int32_t(first.size()));
  // Two bytes are too few for a length field, so msgLength must stay 0 after the first frame is
  // consumed.
  buf.WritePos()[0] = 0;
  buf.WritePos()[1] = 0;
  buf.Commit(2);
  int frames = 0;
  buf.ParseFrames([&](const FrameView&) { return ++frames, true; });
  EXPECT_EQ(frames, 1);
  EXPECT_EQ(buf.startPos, MsgRecvBuffer::MaxStartPos);
  EXPECT_EQ(buf.recvBytes, 2);
  EXPECT_EQ(buf.msgLength, 0);
  buf.PrepareRead();
  // PrepareRead() moves the two leftover bytes to the front; none may be lost.
  EXPECT_EQ(buf.startPos, 0);
  EXPECT_EQ(buf.recvBytes, 2);
  EXPECT_EQ(buf.WriteSpace(), MsgRecvBuffer::MaxMsgLength);
}

TEST(NetRecvBuffer, RefusedFrameStaysUnparsed) {
  MsgRecvBuffer buf;
  std::vector<uint8_t> two = ProtoWriter().write(1, 0, 0, 0, 0, std::vector<uint8_t>{1});
  auto second = ProtoWriter().write(2, 0, 0, 0, 0, std::vector<uint8_t>{2});
  two.insert(two.end(), second.begin(), second.end());
  std::memcpy(buf.WritePos(), two.data(), two.size());
  buf.Commit(int32_t(two.size()));
  std::vector<uint32_t> ids;
  // The callback accepts the first frame and refuses the second, which stops the parsing there.
  EXPECT_EQ(buf.ParseFrames([&](const FrameView& f) { ids.push_back(f.proto); return ids.size() < 2; }),
            MsgRecvBuffer::Stop::Refused);
  // The refused frame is still held whole: 28 header bytes and 1 of body.
  EXPECT_EQ(buf.recvBytes, 29);
  EXPECT_EQ(buf.ParseFrames([&](const FrameView& f) { ids.push_back(f.proto); return true; }),
            MsgRecvBuffer::Stop::NeedMore);
  // The second frame is delivered twice, once when refused and again on the next call, while the
  // accepted first one does not come back.
  EXPECT_EQ(ids, (std::vector<uint32_t>{1, 2, 2}));
  EXPECT_EQ(buf.recvBytes, 0);
}

TEST(NetRecvBuffer, InvalidLengthKeepsTheSignedValue) {
  MsgRecvBuffer buf;
  auto h = Header(0xFFFFFFFFu, 1);
  std::memcpy(buf.WritePos(), h.data(), h.size());
  buf.Commit(28);
  EXPECT_EQ(buf.ParseFrames([](const FrameView&) { return true; }), MsgRecvBuffer::Stop::Invalid);
  // 0xFFFFFFFF read as a signed 32-bit number; the refused length is left in msgLength.
  EXPECT_EQ(buf.msgLength, -1);
}
