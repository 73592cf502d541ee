#pragma once
// An unbounded multi-producer, single-consumer channel.
//
// channel<T>() gives a Sender and a Receiver over one queue. Senders are
// copyable; the channel closes for the receiver when the last sender is gone
// (destroyed or close()d), after the receiver has taken every value still
// queued. Sending never blocks; it fails (returns false) once the receiver is
// gone, and the value is dropped.
//
// Thread safety: each Sender and the Receiver may be used from any thread;
// one object is not meant to be used by two threads at once (copy a Sender
// for each thread instead).

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace quor::runtime {

enum class RecvError {
  Timeout,  // nothing arrived in time; the channel is still open
  Closed,   // every sender is gone and the queue is empty
};

namespace detail {
template <class T>
struct ChannelState {
  std::mutex mu;
  std::condition_variable cv;
  std::deque<T> queue;
  std::size_t senders = 0;
  bool receiver_alive = true;
};
}  // namespace detail

template <class T>
class Sender;
template <class T>
class Receiver;
template <class T>
std::pair<Sender<T>, Receiver<T>> channel();

template <class T>
class Sender {
 public:
  Sender() = default;  // a sender of no channel: every send fails
  Sender(const Sender& other) : state_(other.state_) { attach(); }
  Sender(Sender&& other) noexcept : state_(std::move(other.state_)) {}
  Sender& operator=(const Sender& other) {
    if (this != &other) {
      close();
      state_ = other.state_;
      attach();
    }
    return *this;
  }
  Sender& operator=(Sender&& other) noexcept {
    if (this != &other) {
      close();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~Sender() { close(); }

  // Queues `value`; false (value dropped) when the receiver is gone or this
  // sender is closed.
  bool send(T value) {
    if (!state_) return false;
    {
      std::lock_guard lock(state_->mu);
      if (!state_->receiver_alive) return false;
      state_->queue.push_back(std::move(value));
    }
    state_->cv.notify_one();
    return true;
  }

  // True when nobody will ever receive what this sender sends.
  [[nodiscard]] bool is_closed() const {
    if (!state_) return true;
    std::lock_guard lock(state_->mu);
    return !state_->receiver_alive;
  }

  // Gives up this sender, as destroying it would.
  void close() {
    if (!state_) return;
    bool last = false;
    {
      std::lock_guard lock(state_->mu);
      last = --state_->senders == 0;
    }
    if (last) state_->cv.notify_all();
    state_.reset();
  }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> channel();
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> s) : state_(std::move(s)) { attach(); }
  void attach() {
    if (!state_) return;
    std::lock_guard lock(state_->mu);
    ++state_->senders;
  }
  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
class Receiver {
 public:
  Receiver() = default;  // a receiver of no channel: always closed
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept {
    if (this != &other) {
      detach();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() { detach(); }

  // Waits for the next value; nullopt once the channel is closed and drained.
  std::optional<T> recv() {
    if (!state_) return std::nullopt;
    std::unique_lock lock(state_->mu);
    state_->cv.wait(lock, [&] { return !state_->queue.empty() || state_->senders == 0; });
    return pop_locked();
  }

  // The next value if one is queued, without waiting.
  std::expected<T, RecvError> try_recv() {
    if (!state_) return std::unexpected(RecvError::Closed);
    std::lock_guard lock(state_->mu);
    return take_locked();
  }

  // Waits at most `timeout` for the next value.
  template <class Rep, class Period>
  std::expected<T, RecvError> recv_for(std::chrono::duration<Rep, Period> timeout) {
    return recv_until(std::chrono::steady_clock::now() + timeout);
  }
  std::expected<T, RecvError> recv_until(std::chrono::steady_clock::time_point deadline) {
    if (!state_) return std::unexpected(RecvError::Closed);
    std::unique_lock lock(state_->mu);
    state_->cv.wait_until(lock, deadline, [&] { return !state_->queue.empty() || state_->senders == 0; });
    return take_locked();
  }

  // Waits until every sender is gone, discarding whatever arrives meanwhile.
  void wait_closed() {
    while (recv()) {}
  }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> channel();
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> s) : state_(std::move(s)) {}

  std::optional<T> pop_locked() {
    if (state_->queue.empty()) return std::nullopt;
    std::optional<T> v(std::move(state_->queue.front()));
    state_->queue.pop_front();
    return v;
  }
  std::expected<T, RecvError> take_locked() {
    if (state_->queue.empty()) return std::unexpected(state_->senders == 0 ? RecvError::Closed : RecvError::Timeout);
    std::expected<T, RecvError> v(std::in_place, std::move(state_->queue.front()));
    state_->queue.pop_front();
    return v;
  }
  void detach() {
    if (!state_) return;
    std::deque<T> dropped;  // destroyed outside the lock
    {
      std::lock_guard lock(state_->mu);
      state_->receiver_alive = false;
      dropped.swap(state_->queue);
    }
    state_.reset();
  }
  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> channel() {
  auto state = std::make_shared<detail::ChannelState<T>>();
  return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace quor::runtime
