// Confines the calling thread (the whole test process, when it is the only
// thread) to one processor for the life of the object, as `taskset -c N`
// would, and gives it back its former processors afterwards.
#ifndef NUVREL_PLATFORM_TESTS_ONE_CPU_H_
#define NUVREL_PLATFORM_TESTS_ONE_CPU_H_

#include <sched.h>

namespace nuvrel::testing {

class OnOneCpu {
 public:
  OnOneCpu() {
    CPU_ZERO(&before_);
    if (sched_getaffinity(0, sizeof(before_), &before_) != 0) return;
    int first = 0;
    while (first < CPU_SETSIZE && !CPU_ISSET(first, &before_)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    pinned_ = sched_setaffinity(0, sizeof(one), &one) == 0;
  }
  ~OnOneCpu() {
    if (pinned_) sched_setaffinity(0, sizeof(before_), &before_);
  }
  OnOneCpu(const OnOneCpu&) = delete;
  OnOneCpu& operator=(const OnOneCpu&) = delete;

  bool pinned() const { return pinned_; }
  // How many processors the thread had before.
  int processors_before() const { return CPU_COUNT(&before_); }

 private:
  cpu_set_t before_;
  bool pinned_ = false;
};

}  // namespace nuvrel::testing

#endif  // NUVREL_PLATFORM_TESTS_ONE_CPU_H_
