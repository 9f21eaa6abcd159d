// The redact job: write the redacted copy of the open document, and its
// audit report when asked.
#include <chrono>

#include <fmt/format.h>

#include "core/base/utf8.h"
#include "core/copy/redacted_copy.h"
#include "desktop/worker/audit_report.h"
#include "desktop/worker/event_payloads.h"
#include "desktop/worker/worker_session.h"

namespace nuvrel::desktop {
// Each way through here ends in exactly one done event under the job's id, so a failure reaches
// the listener as an error text in the payload.
void run_redact_job(WorkerSession& session, Job::Redact job) {
  DonePayload done;
  done.id = job.id;
  // Returns before the working status is set, so there is no ready status to restore.
  if (!session.open) {
    done.error = std::string(kNoDocumentOpen);
    emit_redact_done(session.app, done);
    return;
  }
  session.set_status(kStatusWorking, "redacting");
  const auto start = std::chrono::steady_clock::now();
  const OpenDocument& open = *session.open;
  // Checked before writing, because the spans are offsets into the text as it was loaded.
  if (open.changed_on_disk()) {
    done.error = std::string(kDocumentChanged);
  } else if (auto copy = write_redacted_copy(open.document, job.spans, job.dest, desktop_copy_options(job.dpi)); !copy) {
    done.error = utf8_lossy(error_text(copy.error()));
  } else {
    done.ok = true;
    done.dest = path_display(job.dest);
    done.pages_rasterized = std::move(copy->pages_rasterized);
    done.warnings = std::move(copy->warnings);
    // The copy already exists here, so a failed report leaves `ok` true and becomes one more
    // warning after the copy's own.
    if (job.audit) {
      auto report = write_audit_csv(open.document, open.entities, job.spans, job.dest);
      done.warnings.push_back(report ? fmt::format("audit report written to {} (contains the redacted PII)", *report)
                                     : fmt::format("audit report failed: {}", report.error()));
    }
  }
  done.ms = static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  emit_redact_done(session.app, done);
  session.set_status(kStatusReady);
}

}  // namespace nuvrel::desktop
