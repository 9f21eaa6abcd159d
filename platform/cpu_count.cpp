/*
 * Asks the scheduler for the calling thread's mask first; hardware_concurrency may answer 0 when
 * it cannot tell, hence the final 1.
 */
#include "platform/cpu_count.h"

#include <sched.h>

#include <thread>

namespace nuvrel::platform {

unsigned available_cpu_count() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  const unsigned all = std::thread::hardware_concurrency();
  return all > 0 ? all : 1;
}

}  // namespace nuvrel::platform
