#pragma once
// A stream layer that gathers small writes into one. While the owner holds it (`Hold`), each write
// is copied into a buffer and completes at once; `Release` sends what was gathered in one write to
// the next layer. A write made while not held goes out at once, after whatever is still on its
// way. At most kLimit bytes are gathered: past that they are sent even while held, and a write
// that finds no room waits until they are. The teardown sends what is gathered first, held or
// not. Reads pass through. Every call runs on the stream's one I/O thread.
//
// Whoever holds it must release it before starting anything that waits for the peer's answer to
// a write (a closing handshake): held, that write would wait for the release.
#include <algorithm>
#include <boost/asio/async_result.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/role.hpp>
#include <boost/beast/websocket/teardown.hpp>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>

namespace Wexa::Brask {

template <class Next>
class WriteBatchingStream {
 public:
  static constexpr size_t kLimit = 64 * 1024;
  using next_layer_type = Next;
  using executor_type = typename Next::executor_type;

  template <class... Args>
  explicit WriteBatchingStream(Args&&... args)
      : _next(std::forward<Args>(args)...), _state(std::make_shared<State>()) {
    _state->owner = this;
  }
  // Sends still on their way hold the state, not the layer: they end quietly once it is gone.
  ~WriteBatchingStream() { _state->owner = nullptr; }
  WriteBatchingStream(const WriteBatchingStream&) = delete;
  WriteBatchingStream& operator=(const WriteBatchingStream&) = delete;

  Next& next_layer() { return _next; }
  const Next& next_layer() const { return _next; }
  executor_type get_executor() { return _next.get_executor(); }

  void Hold() { _state->held = true; }
  void Release() {
    _state->held = false;
    Flush(_state);
  }
  // Sends what is gathered, held or not, and runs `then` once it is sent (at once when nothing is).
  template <class F>
  void AfterDrained(F&& then) {
    _state->drained = MakeStep(std::forward<F>(then));
    _state->urgent = true;
    Flush(_state);
    Drained(_state);
  }

  template <class Buffers, class Token>
  auto async_read_some(const Buffers& buffers, Token&& token) {
    return _next.async_read_some(buffers, std::forward<Token>(token));
  }

  template <class Buffers, class Token>
  auto async_write_some(const Buffers& buffers, Token&& token) {
    return boost::asio::async_initiate<Token, void(boost::beast::error_code, std::size_t)>(
        [self = this](auto&& handler, const Buffers& b) { self->WriteSome(b, std::forward<decltype(handler)>(handler)); },
        token,
        buffers);
  }

 private:
  struct Step {
    virtual ~Step() = default;
    virtual void Run() = 0;
  };
  template <class F>
  static std::unique_ptr<Step> MakeStep(F&& f) {
    struct Of : Step {
      explicit Of(F&& f) : fn(std::move(f)) {}
      void Run() override { fn(); }
      std::decay_t<F> fn;
    };
    return std::make_unique<Of>(std::forward<F>(f));
  }

  struct State {
    WriteBatchingStream* owner = nullptr;
    std::string gathered;  // waiting to be sent
    std::string sending;   // on its way to the next layer
    bool held = false;
    bool urgent = false;  // what is gathered goes out even while held
    bool flushing = false;
    boost::beast::error_code error;  // the next layer failed: every later write fails with it
    std::unique_ptr<Step> waiting;   // a write that found no room
    std::unique_ptr<Step> drained;
  };

  template <class Buffers, class Handler>
  void WriteSome(const Buffers& buffers, Handler&& handler) {
    State& st = *_state;
    if (st.error) return Complete(std::forward<Handler>(handler), st.error, 0);
    const size_t room = kLimit - std::min(kLimit, st.gathered.size());
    if (room == 0) {
      st.waiting = MakeStep([this, buffers, h = std::forward<Handler>(handler)]() mutable {
        WriteSome(buffers, std::move(h));
      });
      return;
    }
    const size_t n = std::min(room, boost::asio::buffer_size(buffers));
    const size_t at = st.gathered.size();
    st.gathered.resize(at + n);
    boost::asio::buffer_copy(boost::asio::buffer(st.gathered.data() + at, n), buffers);
    if (!st.held || st.gathered.size() >= kLimit) Flush(_state);
    Complete(std::forward<Handler>(handler), {}, n);
  }

  template <class Handler>
  void Complete(Handler&& handler, boost::beast::error_code ec, size_t n) {
    boost::asio::post(_next.get_executor(), boost::beast::bind_handler(std::forward<Handler>(handler), ec, n));
  }

  static void Flush(const std::shared_ptr<State>& st) {
    if (st->flushing || !st->owner) return;
    if (st->gathered.empty()) {
      st->urgent = false;
      return;
    }
    st->urgent = false;
    st->sending.swap(st->gathered);
    st->gathered.clear();
    st->flushing = true;
    boost::asio::async_write(st->owner->_next, boost::asio::buffer(st->sending),
                             [st](boost::beast::error_code ec, size_t) {
                               st->flushing = false;
                               st->sending.clear();
                               if (!st->owner) return;
                               if (ec) {
                                 st->error = ec;
                                 st->gathered.clear();
                               }
                               if (auto w = std::move(st->waiting)) w->Run();
                               if (!st->held || st->urgent || st->gathered.size() >= kLimit) Flush(st);
                               Drained(st);
                             });
  }

  static void Drained(const std::shared_ptr<State>& st) {
    if (st->flushing || !st->gathered.empty() || !st->drained) return;
    auto then = std::move(st->drained);
    then->Run();
  }

  Next _next;
  std::shared_ptr<State> _state;
};

// The WebSocket closing handshake ends by tearing the stream down: what is gathered goes first.
template <class Next, class Handler>
void async_teardown(boost::beast::role_type role, WriteBatchingStream<Next>& stream, Handler&& handler) {
  stream.AfterDrained([role, &stream, h = std::forward<Handler>(handler)]() mutable {
    using boost::beast::websocket::async_teardown;
    async_teardown(role, stream.next_layer(), std::move(h));
  });
}

}  // namespace Wexa::Brask
