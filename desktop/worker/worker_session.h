// The document worker's own state while it serves jobs, shared by the job
// bodies; it never leaves the worker's thread.
#ifndef NUVREL_DESKTOP_WORKER_WORKER_SESSION_H_
#define NUVREL_DESKTOP_WORKER_WORKER_SESSION_H_

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "core/copy/redacted_copy.h"
#include "core/detect/entity.h"
#include "core/document.h"
#include "core/model/engines.h"
#include "desktop/worker/engine_status.h"
#include "desktop/worker/job.h"
#include "desktop/worker/worker_environment.h"

namespace nuvrel::desktop {

// What a file looked like on disk when it was read. The device and inode
// tell a file put in its place by a rename (as editors and sync tools save)
// even when its size and modification time were kept.
struct FileStamp {
  uintmax_t size = 0;
  timespec modified{};
  dev_t device = 0;
  ino_t inode = 0;
  friend bool operator==(const FileStamp& a, const FileStamp& b) {
    return a.size == b.size && a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec &&
           a.device == b.device && a.inode == b.inode;
  }
};

// The stamp of `path` now; nullopt when it cannot be read.
std::optional<FileStamp> file_stamp(const std::filesystem::path& path);

inline constexpr std::string_view kDocumentChanged = "the document changed on disk since it was opened; open it again";
inline constexpr std::string_view kNoDocumentOpen = "no document open";

struct OpenDocument {
  Document document;
  std::vector<Entity> entities;  // as detection returned them, unfiltered
  std::optional<FileStamp> stamp;  // taken before the file was read

  // True when the file is still there but is another file, or its size or
  // modification time differ from when it was read, so offsets into the old
  // text would land on new content. A file that is gone fails later with its own error.
  bool changed_on_disk() const;
};

struct WorkerSession {
  EventSink& app;
  StatusSlot& status;
  const WorkerEnvironment& environment;
  const Engines& engines;
  std::optional<OpenDocument>& open;
  uint64_t& preview_seq;

  void set_status(std::string_view state, std::optional<std::string> message = std::nullopt) {
    desktop::set_status(app, status, state, std::move(message));
  }
  // Renders a picture with the next sequence number.
  void render_preview(const Document& document, uint64_t id, uint64_t page, uint32_t width);
};

// What every copy of the desktop program is written with: the full block as
// mask, metadata scrubbed.
inline CopyOptions desktop_copy_options(float dpi) { return CopyOptions{U'\u2588', dpi, true}; }

void run_open_job(WorkerSession& session, Job::Open job);
void run_redact_job(WorkerSession& session, Job::Redact job);
void run_batch_job(WorkerSession& session, Job::Batch job);
void run_preview_job(WorkerSession& session, const Job::Preview& job);

}  // namespace nuvrel::desktop

#endif  // NUVREL_DESKTOP_WORKER_WORKER_SESSION_H_
