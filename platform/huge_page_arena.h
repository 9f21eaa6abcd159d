// An arena of large buffers in memory backed by huge pages where the kernel
// offers them.
//
// A model run on a page-sized picture takes hundreds of megabytes of
// intermediate buffers. Taken fresh, that memory is faulted in 4 KiB at a
// time, and on a virtual machine each of those faults costs microseconds:
// the first page of a process spent longer faulting than computing. The
// arena maps its regions 2 MiB aligned and advised for huge pages (512 times
// fewer faults), carves buffers out of them best fit, joins neighbours again
// when they are given back, and keeps its regions for the next run, so that
// later runs of the same shapes fault nothing.
#ifndef NUVREL_PLATFORM_HUGE_PAGE_ARENA_H_
#define NUVREL_PLATFORM_HUGE_PAGE_ARENA_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <unordered_map>

namespace nuvrel::platform {

class HugePageArena {
 public:
  // Regions are whole multiples of this many bytes, aligned to it.
  static constexpr size_t kHugePage = size_t{2} << 20;
  // Buffers are whole multiples of this many bytes, aligned to it.
  static constexpr size_t kGrain = size_t{64} << 10;

  HugePageArena() = default;
  HugePageArena(const HugePageArena&) = delete;
  HugePageArena& operator=(const HugePageArena&) = delete;
  // Unmaps every region, with whatever buffers are still given out.
  ~HugePageArena();

  // A buffer of at least `bytes` bytes, aligned to kGrain; nullptr when the
  // system has no memory to map. Safe to call from several threads at once,
  // like give_back.
  void* take(size_t bytes);

  // Takes back a buffer that `take` gave out; answers false, changing
  // nothing, for any other pointer.
  bool give_back(void* buffer);

  struct Figures {
    size_t given_out = 0;  // bytes in buffers given out now
    size_t mapped = 0;     // bytes in regions
    size_t regions = 0;
  };
  Figures figures() const;

 private:
  // Both keyed by start address.
  using Spans = std::map<uintptr_t, size_t>;

  bool same_region(uintptr_t a, uintptr_t b) const;  // with mutex_ held

  mutable std::mutex mutex_;
  Spans regions_;
  Spans free_;
  std::unordered_map<uintptr_t, size_t> out_;
  Figures figures_;
};

}  // namespace nuvrel::platform

#endif  // NUVREL_PLATFORM_HUGE_PAGE_ARENA_H_
