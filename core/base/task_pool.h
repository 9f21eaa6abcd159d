// A few threads that run jobs handed to them, for work that one thread
// produces faster than it can finish alone (pictures drawn by the renderer,
// compressed beside it).
#ifndef NUVREL_CORE_BASE_TASK_POOL_H_
#define NUVREL_CORE_BASE_TASK_POOL_H_

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace nuvrel {

class TaskPool {
 public:
  // Starts up to `threads` threads; where the system gives fewer (or none),
  // the ones started share the jobs, and with none a job runs inside
  // `submit`, so nothing is ever left undone.
  explicit TaskPool(size_t threads);
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;
  // Finishes every job submitted, then ends the threads.
  ~TaskPool();

  // Queues `job`, in order after the ones before it. A job must not throw;
  // one that does ends the program, as it would on a thread of its own.
  void submit(std::move_only_function<void()> job);

  // Waits until every job submitted so far has finished.
  void wait_idle();

  size_t threads() const { return threads_.size(); }

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::move_only_function<void()>> jobs_;
  size_t running_ = 0;
  bool stopping_ = false;
  std::vector<std::jthread> threads_;  // last: they go first, while the rest is still there
};

}  // namespace nuvrel

#endif  // NUVREL_CORE_BASE_TASK_POOL_H_
