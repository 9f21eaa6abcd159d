// The batch job: redact a queue of files without review, each with the
// entities at or above the threshold.
#include <map>
#include <new>
#include <system_error>

#include <fmt/format.h>

#include "core/base/utf8.h"
#include "core/copy/redacted_copy.h"
#include "core/detect/detection.h"
#include "desktop/worker/audit_report.h"
#include "desktop/worker/detect_progress.h"
#include "desktop/worker/event_payloads.h"
#include "desktop/worker/worker_session.h"

namespace nuvrel::desktop {
namespace {

bool is_set(const CancelFlag& flag) { return flag && flag->load(); }

// "<stem>_redacted.<ext>", the extension in the input's own letter case.
std::filesystem::path output_name(const std::filesystem::path& input) {
  std::filesystem::path name = input.stem();
  name += "_redacted";
  name += input.extension();
  return name;
}

struct FileOutcome {
  uint64_t found = 0;
  std::string failure;  // empty when the file succeeded
  std::vector<std::string> warnings;  // the copy's, as the review shows them
};

class BatchRun {
 public:
  BatchRun(WorkerSession& session, const Job::Batch& job) : session_(session), job_(job) {}

  // Redacts one input; returns its outcome.
  FileOutcome redact(const std::filesystem::path& input) {
    auto document = load_document(input, session_.engines.ocr ? &*session_.engines.ocr : nullptr);
    if (!document) return failed(error_text(document.error()));

    DetectOptions options;
    options.categories.assign(kAllCategories.begin(), kAllCategories.end());
    options.terms = job_.terms;
    options.progress = keep_detecting(job_.cancel);
    auto entities = detect_entities(session_.engines.gliner, document->text, options);
    if (!entities) return failed(error_text(entities.error()));
    if (is_set(job_.cancel)) return failed("cancelled");

    std::vector<Span> spans;
    for (const Entity& entity : *entities) {
      // A confidence that is not a number compares false, so it is skipped.
      if (entity.confidence >= job_.threshold) spans.push_back(Span{entity.start, entity.end});
    }

    const std::filesystem::path name = output_name(input);
    // Two inputs of one name would share one output: the later one is
    // refused rather than written over the earlier one's copy.
    if (auto earlier = written_.find(name); earlier != written_.end()) {
      return failed(fmt::format("{} has the same file name as {}, whose copy is already {}", path_display(input),
                                path_display(earlier->second), path_display(job_.out_dir / name)));
    }
    std::error_code ec;
    std::filesystem::create_directories(job_.out_dir, ec);
    if (ec) return failed(os_error_text(ec.value()));
    const std::filesystem::path dest = job_.out_dir / name;
    // A copy written over another input of the batch destroys that file,
    // whether or not it was read yet.
    if (const std::filesystem::path* other = input_at(dest)) {
      return failed(fmt::format("the copy of {} would be written over {}, which is a file of this batch",
                                path_display(input), path_display(*other)));
    }

    // Also without spans the copy goes through the writer, so that its
    // metadata is scrubbed like every other copy's.
    auto copy = write_redacted_copy(*document, spans, dest, desktop_copy_options(job_.dpi));
    if (!copy) return failed(error_text(copy.error()));
    written_.emplace(name, input);
    if (job_.audit && !spans.empty()) {
      auto report = write_audit_csv(*document, *entities, spans, dest);
      if (!report) return failed(report.error());
    }
    return FileOutcome{spans.size(), {}, std::move(copy->warnings)};
  }

 private:
  static FileOutcome failed(std::string text) { return FileOutcome{0, utf8_lossy(text), {}}; }

  // The input of the batch that `path` is (through links and ".." too),
  // or null.
  const std::filesystem::path* input_at(const std::filesystem::path& path) const {
    for (const std::filesystem::path& input : job_.paths) {
      std::error_code ec;
      if (std::filesystem::equivalent(path, input, ec) && !ec) return &input;
    }
    return nullptr;
  }

  WorkerSession& session_;
  const Job::Batch& job_;
  // Output name -> the input whose copy bears it.
  std::map<std::filesystem::path, std::filesystem::path> written_;
};

}  // namespace

void run_batch_job(WorkerSession& session, Job::Batch job) {
  session.set_status(kStatusWorking, "batch redacting");
  const auto total = static_cast<uint64_t>(job.paths.size());
  uint64_t done = 0;
  BatchRun run(session, job);
  for (uint64_t index = 0; index < total; ++index) {
    if (is_set(job.cancel)) break;
    const std::filesystem::path& input = job.paths[index];
    FileOutcome outcome;
    // One file's failure, whatever it is, is that file's and not the batch's.
    try {
      outcome = run.redact(input);
    } catch (const std::bad_alloc&) {
      outcome = FileOutcome{0, "out of memory", {}};
    } catch (const std::exception& e) {
      outcome = FileOutcome{0, utf8_lossy(e.what()), {}};
    }
    const bool ok = outcome.failure.empty();
    if (ok) ++done;
    emit_json_event(session.app, "redact:batch-progress",
                    {{"error", ok ? nlohmann::json(nullptr) : nlohmann::json(outcome.failure)},
                     {"found", ok ? outcome.found : 0},
                     {"id", job.id},
                     {"index", index},
                     {"ok", ok},
                     {"path", path_display(input)},
                     {"total", total},
                     {"warnings", outcome.warnings}});
  }
  emit_json_event(session.app, "redact:batch-done",
                  {{"cancelled", is_set(job.cancel)}, {"done", done}, {"id", job.id}, {"total", total}});
  session.set_status(kStatusReady);
}

}  // namespace nuvrel::desktop
