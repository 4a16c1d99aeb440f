// libFuzzer entry: arbitrary bytes as what a server sends, cut into reads the way the
// connection reads them (the first byte picks the read sizes), through the receive buffer's
// frame loop into message objects. Every frame must match what the plain parser finds in the
// whole stream, and an invalid length must stop both at the same frame.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "brask/net/frame_reader.h"
#include "brask/net/msg_recv_buffer.h"
#include "brask/net/proto_dynamic.h"

using namespace Wexa::Brask;

namespace {

struct Seen {
  uint32_t proto, cseq, sseq, flag, length;
  std::vector<uint8_t> body;
  bool operator==(const Seen&) const = default;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static MsgRecvBuffer buf;
  static const auto spares = std::make_shared<SpareBuffers>();
  const size_t readSize = size_t(data[0]) * 7 + 1;
  const std::span<const uint8_t> stream(data + 1, size - 1);

  // The plain parser over the whole stream.
  std::vector<Seen> expected;
  bool expectInvalid = false;
  for (size_t pos = 0;;) {
    const FrameParse p = ParseFrame(stream.subspan(pos));
    if (p.status == FrameStatus::Invalid) expectInvalid = true;
    if (p.status != FrameStatus::Complete) break;
    const FrameView& f = p.frame;
    expected.push_back({f.proto, f.cseq, f.sseq, f.flag, f.length, {f.body.begin(), f.body.end()}});
    pos += p.length;
  }

  // The receive path, read by read.
  buf.Reset();
  ProtoDynamic msg(spares);
  std::vector<Seen> got;
  bool invalid = false;
  for (size_t pos = 0; pos < stream.size() && !invalid;) {
    buf.PrepareRead();
    if (buf.WriteSpace() <= 0) buf._MoveBuffer();
    const size_t n = std::min({readSize, size_t(buf.WriteSpace()), stream.size() - pos});
    std::memcpy(buf.WritePos(), stream.data() + pos, n);
    pos += n;
    buf.Commit(int32_t(n));
    const auto stop = buf.ParseFrames([&](const FrameView& f) {
      msg.Fill(f);
      const ProtoHeader& h = msg.header();
      got.push_back({h.proto, h.cseq, h.sseq, h.flag, h.length, msg.body()});
      msg.Dispose();
      return true;
    });
    invalid = stop == MsgRecvBuffer::Stop::Invalid;
    if (!invalid && !buf.FrameFits()) buf._MoveBuffer();
  }
  if (invalid != expectInvalid || got != expected) std::abort();
  return 0;
}
