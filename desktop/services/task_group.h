// The threads of the program's background tasks (the model download, the
// update check): started here rather than detached, so that the exit path
// can stop them and wait for them before the state they use is torn down.
#ifndef NUVREL_DESKTOP_SERVICES_TASK_GROUP_H_
#define NUVREL_DESKTOP_SERVICES_TASK_GROUP_H_

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "core/base/core_error.h"

namespace nuvrel::desktop {

class TaskGroup {
 public:
  TaskGroup() = default;
  // Stops and joins whatever still runs.
  ~TaskGroup();
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;

  // Runs `work` on a thread of its own; `work` is handed the group's stop
  // flag and should end soon after it is set. Fails, without running
  // `work`, once the group has stopped ("the program is closing") or when
  // no thread can be made (the system's text).
  Result<void> start(std::function<void(const std::atomic<bool>& stop)> work);

  // Sets the stop flag, refuses new tasks and waits for every running one.
  // A task that calls this from its own thread is not waited for.
  void stop_and_join();

 private:
  struct Task {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done = std::make_shared<std::atomic<bool>>(false);
  };

  std::mutex mutex_;
  bool stopped_ = false;
  std::atomic<bool> stop_{false};
  std::list<Task> tasks_;
};

}  // namespace nuvrel::desktop

#endif  // NUVREL_DESKTOP_SERVICES_TASK_GROUP_H_
