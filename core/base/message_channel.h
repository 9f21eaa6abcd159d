// An unbounded first-in first-out channel between threads: any number of
// senders, one receiver. A send never blocks.
//
// A send fails once the receiver is gone; the receiver's wait ends once every
// sender is gone and the values already sent are taken, or at once when a
// sender closes the channel (a shutdown path that may not know every copy of
// the sender).
#ifndef NUVREL_CORE_BASE_MESSAGE_CHANNEL_H_
#define NUVREL_CORE_BASE_MESSAGE_CHANNEL_H_

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>

namespace nuvrel {

namespace channel_detail {

template <typename T>
struct Shared {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<T> queue;
  size_t senders = 0;
  bool receiver_alive = true;
  bool closed = false;

  // Takes the queued values out under the lock so that they are destroyed
  // after it is released.
  std::deque<T> take_queue_locked() { return std::exchange(queue, {}); }
};

}  // namespace channel_detail

template <typename T>
class ChannelSender {
 public:
  // Connected to nothing: every send fails.
  ChannelSender() = default;
  explicit ChannelSender(std::shared_ptr<channel_detail::Shared<T>> shared) : shared_(std::move(shared)) {
    if (shared_) {
      std::lock_guard lock(shared_->mutex);
      ++shared_->senders;
    }
  }
  ChannelSender(const ChannelSender& other) : ChannelSender(other.shared_) {}
  ChannelSender(ChannelSender&& other) noexcept : shared_(std::move(other.shared_)) {}
  ChannelSender& operator=(ChannelSender other) noexcept {
    std::swap(shared_, other.shared_);
    return *this;
  }
  ~ChannelSender() { release(); }

  // Queues `value`; false (and `value` dropped) when the receiver is gone or
  // the channel was closed.
  bool send(T value) const {
    if (!shared_) return false;
    {
      std::lock_guard lock(shared_->mutex);
      if (!shared_->receiver_alive || shared_->closed) return false;
      shared_->queue.push_back(std::move(value));
    }
    shared_->changed.notify_one();
    return true;
  }

  // Closes the channel for every sender: later sends fail, values not yet
  // received are dropped and the receiver's wait ends after the value it
  // is working on.
  void close() {
    if (!shared_) return;
    std::deque<T> dropped;
    {
      std::lock_guard lock(shared_->mutex);
      shared_->closed = true;
      dropped = shared_->take_queue_locked();
    }
    shared_->changed.notify_all();
  }

  // This sender lets go of the channel (as its destruction would).
  void release() {
    if (!shared_) return;
    {
      std::lock_guard lock(shared_->mutex);
      --shared_->senders;
    }
    shared_->changed.notify_all();
    shared_.reset();
  }

 private:
  std::shared_ptr<channel_detail::Shared<T>> shared_;
};

// What a wait with a time limit gives besides a value.
struct Timeout {};
struct Disconnected {};
template <typename T>
using Received = std::variant<T, Timeout, Disconnected>;

template <typename T>
class ChannelReceiver {
 public:
  // Connected to nothing: every wait ends at once with nothing.
  ChannelReceiver() = default;
  explicit ChannelReceiver(std::shared_ptr<channel_detail::Shared<T>> shared) : shared_(std::move(shared)) {}
  ChannelReceiver(ChannelReceiver&&) noexcept = default;
  // Lets go of the channel held before, as destruction would.
  ChannelReceiver& operator=(ChannelReceiver&& other) noexcept {
    disconnect();
    shared_ = std::move(other.shared_);
    return *this;
  }
  ChannelReceiver(const ChannelReceiver&) = delete;
  ChannelReceiver& operator=(const ChannelReceiver&) = delete;
  ~ChannelReceiver() { disconnect(); }

  // Waits for the next value in sending order; nullopt once the channel is
  // closed, or every sender is gone and nothing is left to take.
  std::optional<T> receive() {
    if (!shared_) return std::nullopt;
    std::unique_lock lock(shared_->mutex);
    shared_->changed.wait(lock, [&] { return ends_wait(); });
    return take_locked();
  }

  // The same, waiting at most `limit`: Disconnected where receive() gives
  // nullopt, Timeout when nothing came in time.
  Received<T> receive_for(std::chrono::steady_clock::duration limit) {
    if (!shared_) return Disconnected{};
    std::unique_lock lock(shared_->mutex);
    if (!shared_->changed.wait_for(lock, limit, [&] { return ends_wait(); })) return Timeout{};
    if (auto value = take_locked()) return std::move(*value);
    return Disconnected{};
  }

 private:
  // Later sends fail; values still queued are dropped (after the lock is
  // released).
  void disconnect() {
    if (!shared_) return;
    std::deque<T> dropped;
    {
      std::lock_guard lock(shared_->mutex);
      shared_->receiver_alive = false;
      dropped = shared_->take_queue_locked();
    }
    shared_.reset();
  }

  bool ends_wait() const { return shared_->closed || !shared_->queue.empty() || shared_->senders == 0; }

  std::optional<T> take_locked() {
    if (shared_->closed || shared_->queue.empty()) return std::nullopt;
    T value = std::move(shared_->queue.front());
    shared_->queue.pop_front();
    return value;
  }

  std::shared_ptr<channel_detail::Shared<T>> shared_;
};

// A new channel: its first sender (copy it for more) and its receiver.
template <typename T>
std::pair<ChannelSender<T>, ChannelReceiver<T>> make_channel() {
  auto shared = std::make_shared<channel_detail::Shared<T>>();
  return {ChannelSender<T>(shared), ChannelReceiver<T>(shared)};
}

}  // namespace nuvrel

#endif  // NUVREL_CORE_BASE_MESSAGE_CHANNEL_H_
