#include "desktop/services/task_group.h"

#include <system_error>
#include <utility>

namespace nuvrel::desktop {

TaskGroup::~TaskGroup() { stop_and_join(); }

Result<void> TaskGroup::start(std::function<void(const std::atomic<bool>& stop)> work) {
  std::lock_guard lock(mutex_);
  if (stopped_) return fail("the program is closing");
  // Finished threads are joined here, so that a long session keeps no more
  // than the tasks that still run.
  for (auto it = tasks_.begin(); it != tasks_.end();) {
    if (it->done->load()) {
      it->thread.join();
      it = tasks_.erase(it);
    } else {
      ++it;
    }
  }
  Task task;
  try {
    task.thread = std::thread([work = std::move(work), done = task.done, this] {
      try {
        work(stop_);
      } catch (...) {
        // A task answers for itself; what escapes it ends only the task.
      }
      done->store(true);
    });
  } catch (const std::system_error& e) {
    return fail("{}", e.what());
  }
  tasks_.push_back(std::move(task));
  return {};
}

void TaskGroup::stop_and_join() {
  std::list<Task> running;
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    stop_.store(true);
    running.swap(tasks_);
  }
  for (Task& task : running) {
    if (task.thread.get_id() == std::this_thread::get_id()) {
      task.thread.detach();
    } else {
      task.thread.join();
    }
  }
}

}  // namespace nuvrel::desktop
