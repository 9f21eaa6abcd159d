#include "platform/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace nuvrel::platform {
namespace {

constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
// Below this a buffer holds at most a huge page or two; not worth a call.
constexpr size_t kWorthAdvising = size_t{8} << 20;

}  // namespace

void prefer_huge_pages(void* data, size_t bytes) {
#ifdef MADV_HUGEPAGE
  if (data == nullptr || bytes < kWorthAdvising) return;
  const uintptr_t start = (reinterpret_cast<uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kHugePage - 1);
  if (end <= start) return;
  // Failure (no transparent huge pages, an old kernel) leaves the buffer as it was.
  madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

}  // namespace nuvrel::platform
