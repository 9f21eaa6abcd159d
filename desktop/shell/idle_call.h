// One pending call from the main loop's idle time, owned by whoever asked
// for it: destroying the owner drops the call, so it can never run on state
// that is gone.
#ifndef NUVREL_DESKTOP_SHELL_IDLE_CALL_H_
#define NUVREL_DESKTOP_SHELL_IDLE_CALL_H_

#include <functional>

namespace nuvrel::desktop {

class IdleCall {
 public:
  IdleCall() = default;
  IdleCall(const IdleCall&) = delete;
  IdleCall& operator=(const IdleCall&) = delete;
  ~IdleCall() { cancel(); }

  // Runs `work` once when the default main context is next idle, in place of
  // any call still pending.
  void schedule(std::function<void()> work);
  // Drops the pending call, if any.
  void cancel();
  bool pending() const { return source_ != 0; }

 private:
  unsigned source_ = 0;
  std::function<void()> work_;
};

}  // namespace nuvrel::desktop

#endif  // NUVREL_DESKTOP_SHELL_IDLE_CALL_H_
