// The open job: read a document, show it, detect its entities with live
// progress, and keep it as the open document.
#include <utility>

#include "core/base/utf8.h"
#include "core/detect/detection.h"
#include "desktop/worker/detect_progress.h"
#include "desktop/worker/event_payloads.h"
#include "desktop/worker/open_payloads.h"
#include "desktop/worker/worker_session.h"

namespace nuvrel::desktop {
namespace {

// Reads, shows and detects; on success the document is the open one.
Result<void> open_and_detect(WorkerSession& session, const Job::Open& job) {
  auto stamp = file_stamp(job.path);
  auto document = load_document(job.path, session.engines.ocr ? &*session.engines.ocr : nullptr);
  if (!document) return std::unexpected(std::move(document.error()));
  deliver_event(session.app, "redact:opened", opened_payload(job.id, job.path, *document));
  // The page shows the new document from here on; the earlier one's
  // pictures would only pile up. A failure here shows in the next preview.
  (void)clear_previews(session.environment.cache_folder);
  const std::string_view kind = document_kind(*document);
  if (kind == "pdf" || kind == "image") session.render_preview(*document, job.id, 0, kFirstPreviewWidth);

  session.set_status(kStatusWorking, "detecting PII");
  // The page now shows the new document: the previous one goes, so that a
  // later save can never apply the new document's offsets to the old text,
  // whatever detection does.
  session.open.reset();
  DetectOptions options;
  options.categories.assign(kAllCategories.begin(), kAllCategories.end());
  options.terms = job.terms;
  options.progress = report_progress(session.app, job.id, job.cancel, session.environment.clock);
  auto entities = detect_entities(session.engines.gliner, document->text, options);
  if (!entities) return std::unexpected(std::move(entities.error()));
  session.open = OpenDocument{std::move(*document), std::move(*entities), stamp};
  return {};
}

}  // namespace

void run_open_job(WorkerSession& session, Job::Open job) {
  session.set_status(kStatusWorking, "reading document");
  if (auto opened = open_and_detect(session, job); !opened) {
    emit_json_event(session.app, "redact:opened-error",
                    {{"id", job.id}, {"message", utf8_lossy(error_text(opened.error()))}});
  } else {
    const OpenDocument& open = *session.open;
    const bool cancelled = job.cancel && job.cancel->load();
    emit_json_event(session.app, "redact:entities", entities_payload(job.id, open.document, open.entities, cancelled));
  }
  session.set_status(kStatusReady);
}

}  // namespace nuvrel::desktop
