// Asking the kernel to back a large buffer with huge pages.
#ifndef NUVREL_PLATFORM_HUGE_PAGES_H_
#define NUVREL_PLATFORM_HUGE_PAGES_H_

#include <cstddef>
#include <vector>

namespace nuvrel::platform {

// Advises the kernel to back the untouched memory at [data, data + bytes)
// with huge pages where it can. A page-sized picture or tensor is tens of
// megabytes: filled 4 KiB page by page it costs thousands of page faults,
// which on virtual machines take longer than the filling itself. A hint
// only; without transparent huge pages nothing changes.
void prefer_huge_pages(void* data, size_t bytes);

// Resizes the empty vector `v` to `count` value-initialised elements,
// advising huge pages for its storage first when it is large.
template <typename T>
void resize_with_huge_pages(std::vector<T>& v, size_t count) {
  v.reserve(count);
  prefer_huge_pages(v.data(), v.capacity() * sizeof(T));
  v.resize(count);
}

}  // namespace nuvrel::platform

#endif  // NUVREL_PLATFORM_HUGE_PAGES_H_
