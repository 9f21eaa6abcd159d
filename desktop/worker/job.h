// The work the document worker is asked to do, one job at a time.
#ifndef NUVREL_DESKTOP_WORKER_JOB_H_
#define NUVREL_DESKTOP_WORKER_JOB_H_

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "core/copy/redacted_copy.h"
#include "desktop/services/cancel_slot.h"

namespace nuvrel::desktop {

// A job belongs to the worker once sent; it releases the texts, lists and
// its reference to the cancel flag when the job is finished. `id` is the
// request number the command answered; every event of the job carries it.
struct Job {
  // Drop the engines and the open document and load again from `model_dir`.
  struct Reload {
    std::filesystem::path model_dir;
  };
  // Read a document, detect its entities and make it the open document.
  struct Open {
    std::filesystem::path path;
    std::vector<std::string> terms;  // always redacted
    CancelFlag cancel;               // set by the window, only read here
    uint64_t id = 0;
  };
  // Render one page of the open document.
  struct Preview {
    uint64_t id = 0;
    uint64_t page = 0;    // from 0
    uint32_t width = 0;   // picture width in pixels
  };
  // Write the redacted copy of the open document.
  struct Redact {
    std::vector<Span> spans;
    std::filesystem::path dest;
    uint64_t id = 0;
    float dpi = 0;
    bool audit = false;
  };
  // Redact a queue of files without review.
  struct Batch {
    std::vector<std::filesystem::path> paths;  // in queue order
    std::filesystem::path out_dir;
    std::vector<std::string> terms;
    CancelFlag cancel;
    uint64_t id = 0;
    float threshold = 0;
    float dpi = 0;
    bool audit = false;
  };

  // The order is fixed: the variant's index names the kind of job.
  using Variant = std::variant<Reload, Open, Preview, Redact, Batch>;
  Variant variant;
};

}  // namespace nuvrel::desktop

#endif  // NUVREL_DESKTOP_WORKER_JOB_H_
