#include "platform/huge_page_arena.h"

#include <sys/mman.h>

#include <algorithm>
#include <limits>

namespace nuvrel::platform {
namespace {

// The first region; each later one is as large as all before it together.
// Buffers never span two regions, so one region large enough for a whole
// run packs them best: a detection run on a letter page at 200 dpi has
// about 450 MiB given out at its peak. Untouched parts of a region cost
// address space only.
constexpr size_t kFirstRegion = size_t{1} << 30;

size_t round_up(size_t value, size_t unit) { return (value + unit - 1) / unit * unit; }

// Maps `bytes` (a multiple of a huge page) aligned to a huge page: more is
// mapped and the ends trimmed, since mmap only promises 4 KiB alignment.
void* map_aligned(size_t bytes) {
  constexpr size_t unit = HugePageArena::kHugePage;
  const size_t span = bytes + unit;
  void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = round_up(start, unit);
  if (aligned > start) munmap(raw, aligned - start);
  const uintptr_t end = aligned + bytes;
  if (start + span > end) munmap(reinterpret_cast<void*>(end), start + span - end);
  void* region = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
  // A hint only: without transparent huge pages the region works as mapped.
  madvise(region, bytes, MADV_HUGEPAGE);
#endif
  return region;
}

}  // namespace

HugePageArena::~HugePageArena() {
  for (const auto& [start, bytes] : regions_) munmap(reinterpret_cast<void*>(start), bytes);
}

void* HugePageArena::take(size_t bytes) {
  if (bytes > std::numeric_limits<size_t>::max() / 4) return nullptr;
  const size_t need = round_up(std::max<size_t>(bytes, 1), kGrain);
  std::lock_guard lock(mutex_);
  auto best = free_.end();
  for (auto it = free_.begin(); it != free_.end(); ++it) {
    if (it->second >= need && (best == free_.end() || it->second < best->second)) best = it;
  }
  if (best == free_.end()) {
    size_t size = round_up(std::max({need, kFirstRegion, figures_.mapped}), kHugePage);
    void* region = map_aligned(size);
    if (region == nullptr) {
      // A system that commits address space strictly may refuse the large
      // region yet grant the buffer itself.
      size = round_up(need, kHugePage);
      region = map_aligned(size);
    }
    if (region == nullptr) return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(region);
    regions_.emplace(start, size);
    figures_.mapped += size;
    ++figures_.regions;
    best = free_.emplace(start, size).first;
  }
  const uintptr_t start = best->first;
  const size_t left = best->second - need;
  free_.erase(best);
  if (left > 0) free_.emplace(start + need, left);
  out_.emplace(start, need);
  figures_.given_out += need;
  return reinterpret_cast<void*>(start);
}

bool HugePageArena::give_back(void* buffer) {
  std::lock_guard lock(mutex_);
  auto found = out_.find(reinterpret_cast<uintptr_t>(buffer));
  if (found == out_.end()) return false;
  uintptr_t start = found->first;
  size_t size = found->second;
  out_.erase(found);
  figures_.given_out -= size;
  // Join the free neighbours on either side within the same region.
  auto next = free_.find(start + size);
  if (next != free_.end() && same_region(start, next->first)) {
    size += next->second;
    free_.erase(next);
  }
  auto after = free_.lower_bound(start);
  if (after != free_.begin()) {
    auto before = std::prev(after);
    if (before->first + before->second == start && same_region(before->first, start)) {
      start = before->first;
      size += before->second;
      free_.erase(before);
    }
  }
  free_.emplace(start, size);
  return true;
}

bool HugePageArena::same_region(uintptr_t a, uintptr_t b) const {
  auto it = regions_.upper_bound(a);
  if (it == regions_.begin()) return false;
  --it;
  return a >= it->first && b >= it->first && b < it->first + it->second;
}

HugePageArena::Figures HugePageArena::figures() const {
  std::lock_guard lock(mutex_);
  return figures_;
}

}  // namespace nuvrel::platform
