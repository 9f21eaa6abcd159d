/*
 * Turns requests from the page into jobs for the worker: a job command reads the settings it
 * needs, takes an id and passes the job to send_job, which gives back that id or an error. Empty
 * input is refused before an id is taken, while a failed send has already used one up. Open and
 * batch jobs carry a cancel flag whose other end stays in AppState, where the cancel commands
 * reach it.
 */
#include "desktop/commands/document_commands.h"

#include <cmath>

namespace nuvrel::desktop {
namespace {

Result<uint64_t> send_job(AppState& state, uint64_t id, Job::Variant job) {
  if (!state.jobs.send(Job{std::move(job)})) return fail("{}", kWorkerGone);
  return id;
}

}  // namespace

float clamp_or_default(std::optional<float> value, float fallback, float low, float high) {
  // Written so that NaN takes the default instead of slipping through the
  // comparisons of a plain clamp.
  float v = value && !std::isnan(*value) ? *value : fallback;
  if (!(v >= low)) return low;
  if (!(v <= high)) return high;
  return v;
}

EngineStatus get_status(AppState& state) { return state.status->get(); }

Result<uint64_t> open_document(AppState& state, std::string path) {
  // Must come before replace(): once the new flag is in place, the earlier scan's flag can no
  // longer be reached from here.
  state.detect_cancel.cancel();
  CancelFlag flag = state.detect_cancel.replace();
  std::vector<std::string> terms = state.settings.get().terms.value_or(std::vector<std::string>{});
  telemetry::track_event(state.telemetry, "scan_run");
  uint64_t id = state.take_job_id();
  return send_job(state, id, Job::Open{std::move(path), std::move(terms), std::move(flag), id});
}

void cancel_detect(AppState& state) { state.detect_cancel.cancel(); }

Result<uint64_t> request_preview(AppState& state, uint64_t page, std::optional<uint32_t> width) {
  uint64_t id = state.take_job_id();
  return send_job(state, id, Job::Preview{id, page, width.value_or(kDefaultPreviewWidth)});
}

Result<uint64_t> redact_document(AppState& state, std::vector<Span> spans, std::string dest) {
  if (spans.empty()) return fail("nothing selected to redact");
  Settings settings = state.settings.get();
  telemetry::track_event(state.telemetry, "redact_export");
  float dpi = clamp_or_default(settings.dpi, kDefaultDpi, 72.0f, 600.0f);
  uint64_t id = state.take_job_id();
  // An absent audit setting counts as off, since only a stored true equals true.
  return send_job(state, id, Job::Redact{std::move(spans), std::move(dest), id, dpi, settings.audit == true});
}

Result<uint64_t> batch_run(AppState& state, std::vector<std::string> paths, std::string out_dir,
                           std::optional<float> threshold) {
  Settings settings = state.settings.get();
  // Refusing here leaves the flag of the latest batch in place, so that batch can still be
  // cancelled.
  if (paths.empty()) return fail("no files given");
  (void)state.telemetry.tx.send(
      telemetry::make_event(state.telemetry, "batch_run", static_cast<double>(paths.size())));
  // The earlier flag is replaced without being set, so an earlier batch runs on.
  CancelFlag flag = state.batch_cancel.replace();
  uint64_t id = state.take_job_id();
  Job::Batch job;
  job.paths.assign(paths.begin(), paths.end());
  job.out_dir = std::move(out_dir);
  job.terms = settings.terms.value_or(std::vector<std::string>{});
  job.cancel = std::move(flag);
  job.id = id;
  job.threshold = clamp_or_default(threshold, kDefaultThreshold, 0.05f, 0.95f);
  job.dpi = clamp_or_default(settings.dpi, kDefaultDpi, 72.0f, 600.0f);
  job.audit = settings.audit == true;
  return send_job(state, id, std::move(job));
}

void batch_cancel(AppState& state) { state.batch_cancel.cancel(); }

}  // namespace nuvrel::desktop
