// A value shared between threads that readers copy and one writer replaces
// whole; the lock is held only for the copy or the swap.
#ifndef NUVREL_DESKTOP_SERVICES_GUARDED_VALUE_H_
#define NUVREL_DESKTOP_SERVICES_GUARDED_VALUE_H_

#include <mutex>
#include <utility>

namespace nuvrel::desktop {

template <typename T>
class GuardedValue {
 public:
  GuardedValue() = default;
  explicit GuardedValue(T value) : value_(std::move(value)) {}

  T get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  void replace(T value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

}  // namespace nuvrel::desktop

#endif  // NUVREL_DESKTOP_SERVICES_GUARDED_VALUE_H_
