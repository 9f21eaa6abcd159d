// How many processors this process may run on.
#ifndef NUVREL_PLATFORM_CPU_COUNT_H_
#define NUVREL_PLATFORM_CPU_COUNT_H_

namespace nuvrel::platform {

// The processors in this process's affinity mask (so `taskset` and container
// CPU sets count), else the machine's logical processors; at least 1.
unsigned available_cpu_count();

}  // namespace nuvrel::platform

#endif  // NUVREL_PLATFORM_CPU_COUNT_H_
