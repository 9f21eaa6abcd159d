#include "desktop/worker/engine_worker.h"

#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "core/base/utf8.h"
#include "core/model/gliner_engine.h"
#include "core/model/ocr_engine.h"
#include "desktop/services/model_files.h"
#include "desktop/worker/event_payloads.h"
#include "desktop/worker/worker_environment.h"
#include "desktop/worker/worker_session.h"

namespace nuvrel::desktop {
namespace {

// Where a start leaves the worker.
struct Started {
  std::optional<Engines> engines;     // set: serving
  std::optional<std::string> refusal;  // what jobs are answered otherwise
};

bool name_exists(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

std::string failure_text(std::exception_ptr failure) {
  try {
    std::rethrow_exception(std::move(failure));
  } catch (const std::bad_alloc&) {
    return "out of memory";
  } catch (const std::exception& e) {
    return utf8_lossy(e.what());
  } catch (...) {
    return "unexpected failure";
  }
}

class EngineWorker {
 public:
  EngineWorker(std::shared_ptr<EventSink> app, std::filesystem::path model_dir, JobReceiver jobs,
               SharedStatus status, WorkerEnvironment environment)
      : app_(std::move(app)),
        model_dir_(std::move(model_dir)),
        jobs_(std::move(jobs)),
        status_(std::move(status)),
        environment_(std::move(environment)) {}

  void run() {
    // Pictures of an earlier run hold personal data: they go.
    (void)clear_previews(environment_.cache_folder);
    while (true) {
      Started started = start();
      const bool reloaded = started.engines ? serve(*started.engines) : refuse(*started.refusal);
      if (!reloaded) return;
    }
  }

 private:
  Started start() {
    set_status(*app_, *status_, kStatusLoading, std::nullopt);
    Started started;
    try {
      if (!name_exists(model_dir_ / "tokenizer.json") || !name_exists(model_dir_ / "model_quint8.onnx")) {
        set_status(*app_, *status_, kStatusError, "model files not installed");
        started.refusal = "the model is not installed yet";
        return started;
      }
      std::optional<OcrEngine> ocr;
      if (ocr_models_present(model_dir_)) {
        // Without OCR the worker still serves; images then fail to open.
        if (auto loaded = load_ocr_engine(model_dir_)) {
          ocr = std::move(*loaded);
        } else {
          set_aside_downloaded(error_text(loaded.error()));
        }
      }
      auto gliner = load_gliner_engine(model_dir_);
      if (!gliner) return engine_failed(error_text(gliner.error()));
      started.engines = Engines{std::move(*gliner), std::move(ocr)};
    } catch (...) {
      return engine_failed(failure_text(std::current_exception()));
    }
    set_status(*app_, *status_, kStatusReady, std::nullopt);
    return started;
  }

  Started engine_failed(const std::string& cause) {
    set_aside_downloaded(cause);
    set_status(*app_, *status_, kStatusError, "engine load failed: " + utf8_lossy(cause));
    return Started{std::nullopt, "the engine failed to load"};
  }

  // A downloaded model file that cannot be loaded (a web page saved under
  // its name, say) would otherwise count as installed for good, and no
  // download would ever fetch it again. Only the per-user folder is touched:
  // a folder named by NUVREL_MODEL_DIR or the checkout's belongs to the user.
  void set_aside_downloaded(std::string_view cause) {
    auto downloads = app_model_folder();
    if (downloads && *downloads == model_dir_) (void)set_aside_unloadable(model_dir_, cause);
  }

  // Answers every job but a reload with `refusal`. True after a reload,
  // false once the channel is closed.
  bool refuse(const std::string& refusal) {
    while (auto job = jobs_.receive()) {
      if (auto* reload = std::get_if<Job::Reload>(&job->variant)) {
        model_dir_ = std::move(reload->model_dir);
        return true;
      }
      emit_job_error(*app_, *job, refusal);
    }
    return false;
  }

  // Serves jobs with `engines`. True after a reload, false once the channel
  // is closed; either way the open document goes with the engines.
  bool serve(const Engines& engines) {
    std::optional<OpenDocument> open;
    WorkerSession session{*app_, *status_, environment_, engines, open, preview_seq_};
    while (auto job = jobs_.receive()) {
      if (auto* reload = std::get_if<Job::Reload>(&job->variant)) {
        model_dir_ = std::move(reload->model_dir);
        return true;
      }
      try {
        // Moving a job keeps its id and page, all that a failure needs.
        dispatch(session, std::move(*job));
      } catch (...) {
        fail_job(session, *job, failure_text(std::current_exception()));
      }
    }
    return false;
  }

  static void dispatch(WorkerSession& session, Job job) {
    std::visit(
        [&](auto& variant) {
          using V = std::decay_t<decltype(variant)>;
          if constexpr (std::is_same_v<V, Job::Open>) run_open_job(session, std::move(variant));
          else if constexpr (std::is_same_v<V, Job::Preview>) run_preview_job(session, variant);
          else if constexpr (std::is_same_v<V, Job::Redact>) run_redact_job(session, std::move(variant));
          else if constexpr (std::is_same_v<V, Job::Batch>) run_batch_job(session, std::move(variant));
        },
        job.variant);
  }

  // A job that threw: it fails like any other, and the worker goes on. An
  // open job may have shown its document already, so none stays open.
  static void fail_job(WorkerSession& session, const Job& job, const std::string& text) {
    if (std::holds_alternative<Job::Open>(job.variant)) session.open.reset();
    emit_job_error(session.app, job, text);
    if (session.status.get().state == kStatusWorking) session.set_status(kStatusReady);
  }

  std::shared_ptr<EventSink> app_;
  std::filesystem::path model_dir_;
  JobReceiver jobs_;
  SharedStatus status_;
  WorkerEnvironment environment_;
  // Never reset, so every picture of a run has a file name of its own.
  uint64_t preview_seq_ = 0;
};

}  // namespace

void run_engine_worker(std::shared_ptr<EventSink> app, std::filesystem::path model_dir, JobReceiver jobs,
                       SharedStatus status, WorkerEnvironment environment) {
  EngineWorker(std::move(app), std::move(model_dir), std::move(jobs), std::move(status), std::move(environment)).run();
}

void run_engine_worker(std::shared_ptr<EventSink> app, std::filesystem::path model_dir, JobReceiver jobs,
                       SharedStatus status) {
  run_engine_worker(std::move(app), std::move(model_dir), std::move(jobs), std::move(status), WorkerEnvironment{});
}

}  // namespace nuvrel::desktop
