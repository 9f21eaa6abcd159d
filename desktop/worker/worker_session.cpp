/*
 * Serves a preview job from the session's open document, first comparing a PDF's stamp from
 * opening with a fresh one to refuse a changed file.
 */
#include "desktop/worker/worker_session.h"

#include <sys/stat.h>

#include "desktop/worker/event_payloads.h"

namespace nuvrel::desktop {

std::optional<FileStamp> file_stamp(const std::filesystem::path& path) {
  struct stat info {};
  // stat follows symbolic links, so the stamp describes the target, and repointing a link shows up
  // as a change.
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileStamp{static_cast<uintmax_t>(info.st_size), info.st_mtim, info.st_dev, info.st_ino};
}

bool OpenDocument::changed_on_disk() const {
  if (!stamp) return false;
  const auto now = file_stamp(document.path);
  return now && !(*now == *stamp);
}

void WorkerSession::render_preview(const Document& document, uint64_t id, uint64_t page, uint32_t width) {
  // Raised through a reference before use: a counter at 4 numbers this picture 5, and its holder
  // sees 5 too.
  ++preview_seq;
  desktop::render_preview(app, environment.cache_folder, document, id, page, width, preview_seq);
}

void run_preview_job(WorkerSession& session, const Job::Preview& job) {
  if (!session.open) {
    emit_job_error(session.app, Job{job}, kNoDocumentOpen);
    return;
  }
  // Other layouts skip the stamp check and are drawn even when their file has changed.
  const bool from_file = std::holds_alternative<PdfContent>(session.open->document.layout);
  if (from_file && session.open->changed_on_disk()) {
    emit_job_error(session.app, Job{job}, kDocumentChanged);
    return;
  }
  session.render_preview(session.open->document, job.id, job.page, job.width);
}

}  // namespace nuvrel::desktop
