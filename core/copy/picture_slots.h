// A bounded set of page pictures passed between the thread that draws pages
// and the threads that compress them.
#ifndef NUVREL_CORE_COPY_PICTURE_SLOTS_H_
#define NUVREL_CORE_COPY_PICTURE_SLOTS_H_

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

#include "core/base/raster.h"

namespace nuvrel {

// At most `limit` pictures exist at once, which bounds the memory that
// pages waiting to be compressed can hold; a picture given back is handed
// out again with its memory, so a page drawn at the size of an earlier one
// needs no fresh allocation.
class PictureSlots {
 public:
  explicit PictureSlots(size_t limit);

  // A picture to draw into: one given back, or a new empty one while fewer
  // than `limit` have been made; otherwise waits for one to be given back.
  RgbxRaster take();
  void give_back(RgbxRaster picture);

 private:
  std::mutex mutex_;
  std::condition_variable returned_;
  std::vector<RgbxRaster> free_;
  size_t made_ = 0;
  const size_t limit_;
};

}  // namespace nuvrel

#endif  // NUVREL_CORE_COPY_PICTURE_SLOTS_H_
