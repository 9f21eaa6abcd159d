// A slot that holds the cancel flag of the one running task of a kind.
#ifndef NUVREL_DESKTOP_SERVICES_CANCEL_SLOT_H_
#define NUVREL_DESKTOP_SERVICES_CANCEL_SLOT_H_

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

namespace nuvrel::desktop {

// Shared by the slot and the task; set by the user, read by the task without
// a lock.
using CancelFlag = std::shared_ptr<std::atomic<bool>>;

class CancelSlot {
 public:
  // A new flag (false) put into the slot, or nullptr when the slot already
  // holds one (a task of this kind runs).
  CancelFlag fill_if_empty() {
    std::lock_guard lock(mutex_);
    if (flag_) return nullptr;
    flag_ = std::make_shared<std::atomic<bool>>(false);
    return flag_;
  }

  // Sets the held flag, if any; the slot stays filled until the task ends.
  void cancel() {
    std::lock_guard lock(mutex_);
    if (flag_) flag_->store(true);
  }

  // Puts a fresh flag (false) in the slot and returns it; the slot's
  // reference to the flag it held is released without setting it.
  CancelFlag replace() {
    CancelFlag fresh = std::make_shared<std::atomic<bool>>(false);
    CancelFlag previous;
    {
      std::lock_guard lock(mutex_);
      previous = std::exchange(flag_, fresh);
    }
    return fresh;
  }

  // Called by the task when it ends, whatever its outcome.
  void empty() {
    std::lock_guard lock(mutex_);
    flag_.reset();
  }

  bool filled() {
    std::lock_guard lock(mutex_);
    return flag_ != nullptr;
  }

 private:
  std::mutex mutex_;
  CancelFlag flag_;
};

}  // namespace nuvrel::desktop

#endif  // NUVREL_DESKTOP_SERVICES_CANCEL_SLOT_H_
