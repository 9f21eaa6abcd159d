// An unbounded first-in-first-out channel with any number of senders and one
// receiver. A send never blocks; it fails once the receiver is gone. The
// receiver learns when every sender is gone.
#ifndef NUVREL_TELEMETRY_MESSAGE_CHANNEL_H_
#define NUVREL_TELEMETRY_MESSAGE_CHANNEL_H_

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>

namespace nuvrel::telemetry {

template <typename T>
class Receiver;

namespace channel_detail {

template <typename T>
struct Shared {
  std::mutex mutex;
  std::condition_variable arrived;
  std::deque<T> queue;
  size_t senders = 0;
  bool receiver_alive = true;
};

}  // namespace channel_detail

template <typename T>
class Sender {
 public:
  Sender() = default;
  Sender(const Sender& other) : shared_(other.shared_) { attach(); }
  Sender(Sender&& other) noexcept : shared_(std::move(other.shared_)) {}
  Sender& operator=(Sender other) noexcept {
    std::swap(shared_, other.shared_);
    return *this;
  }
  ~Sender() { detach(); }

  // False, and `value` dropped, when the receiver is gone (or this sender
  // was never connected).
  bool send(T value) const {
    if (!shared_) return false;
    {
      std::lock_guard lock(shared_->mutex);
      if (!shared_->receiver_alive) return false;
      shared_->queue.push_back(std::move(value));
    }
    shared_->arrived.notify_one();
    return true;
  }

 private:
  template <typename U>
  friend std::pair<Sender<U>, Receiver<U>> make_channel();

  explicit Sender(std::shared_ptr<channel_detail::Shared<T>> shared) : shared_(std::move(shared)) { attach(); }

  void attach() {
    if (!shared_) return;
    std::lock_guard lock(shared_->mutex);
    ++shared_->senders;
  }

  void detach() {
    if (!shared_) return;
    {
      std::lock_guard lock(shared_->mutex);
      --shared_->senders;
    }
    shared_->arrived.notify_all();
    shared_.reset();
  }

  std::shared_ptr<channel_detail::Shared<T>> shared_;
};

// What one wait for a message gives.
struct Timeout {};
struct Disconnected {};
template <typename T>
using Received = std::variant<T, Timeout, Disconnected>;

template <typename T>
class Receiver {
 public:
  Receiver() = default;
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept {
    close();
    shared_ = std::move(other.shared_);
    return *this;
  }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() { close(); }

  // The oldest message; else Disconnected once every sender is gone and the
  // queue is empty; else Timeout after `limit`.
  Received<T> receive_for(std::chrono::steady_clock::duration limit) {
    if (!shared_) return Disconnected{};
    std::unique_lock lock(shared_->mutex);
    shared_->arrived.wait_for(lock, limit, [&] { return !shared_->queue.empty() || shared_->senders == 0; });
    if (!shared_->queue.empty()) {
      T value = std::move(shared_->queue.front());
      shared_->queue.pop_front();
      return value;
    }
    if (shared_->senders == 0) return Disconnected{};
    return Timeout{};
  }

 private:
  template <typename U>
  friend std::pair<Sender<U>, Receiver<U>> make_channel();

  explicit Receiver(std::shared_ptr<channel_detail::Shared<T>> shared) : shared_(std::move(shared)) {}

  // Later sends fail; messages still queued are dropped.
  void close() {
    if (!shared_) return;
    std::deque<T> dropped;
    {
      std::lock_guard lock(shared_->mutex);
      shared_->receiver_alive = false;
      dropped.swap(shared_->queue);
    }
    shared_.reset();
  }

  std::shared_ptr<channel_detail::Shared<T>> shared_;
};

template <typename T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
  auto shared = std::make_shared<channel_detail::Shared<T>>();
  Receiver<T> receiver(shared);
  return {Sender<T>(std::move(shared)), std::move(receiver)};
}

}  // namespace nuvrel::telemetry

#endif  // NUVREL_TELEMETRY_MESSAGE_CHANNEL_H_
