/*
 * Hands out pictures up to a fixed number and makes further takers wait until one comes back; one
 * mutex guards the free list and the count.
 */
#include "core/copy/picture_slots.h"

#include <utility>

namespace nuvrel {

// A limit of 0 becomes 1, since take() would otherwise wait forever.
PictureSlots::PictureSlots(size_t limit) : limit_(limit > 0 ? limit : 1) {
  free_.reserve(limit_);  // so that giving back never allocates
}

RgbxRaster PictureSlots::take() {
  std::unique_lock lock(mutex_);
  returned_.wait(lock, [this] { return !free_.empty() || made_ < limit_; });
  if (free_.empty()) {
    ++made_;
    return RgbxRaster{};
  }
  RgbxRaster picture = std::move(free_.back());
  free_.pop_back();
  return picture;
}

void PictureSlots::give_back(RgbxRaster picture) {
  {
    std::lock_guard lock(mutex_);
    free_.push_back(std::move(picture));
  }
  returned_.notify_one();
}

}  // namespace nuvrel
