#include "core/model/ocr_engine.h"

#include <algorithm>
#include <optional>

#include "core/base/task_pool.h"
#include "core/base/utf8.h"
#include "platform/cpu_count.h"

namespace nuvrel {
namespace {

constexpr const char* kDetFile = "PP-OCRv6_det_small.onnx";
constexpr const char* kRecFile = "PP-OCRv6_rec_small.onnx";

bool regular_file_present(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);  // follows links; unreadable counts as absent
}

// One entry per line; "\r\n" ends a line like "\n", a final line break adds
// no empty entry, and empty lines in between stay as empty entries (their
// class indices must keep their places).
std::vector<std::string> split_charset(std::string_view value) {
  std::vector<std::string> lines;
  while (!value.empty()) {
    const size_t lf = value.find('\n');
    std::string_view line = value.substr(0, lf);
    if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.emplace_back(line);
    if (lf == std::string_view::npos) break;
    value.remove_prefix(lf + 1);
  }
  return lines;
}

// Detection runs once per page on a page-sized picture: it gets every
// processor (up to 16; beyond that its layers no longer gain), and without
// the memory pattern it needs about half the memory for the same speed. Its
// buffers, hundreds of megabytes, come from huge pages: faulted in 4 KiB at
// a time they made a process's first page over a second slower. Its threads
// wait for work without spinning: spinning threads take processor time from
// the recognition threads that run after detection and from everything else
// on a busy machine: a page took about a fifth more time with them.
// Recognition runs once per text line, on small inputs that a pool of
// threads barely speeds up; ocr_image runs several lines side by side
// instead, each run on one thread.
SessionConfig detection_config() {
  SessionConfig config;
  config.intra_op_threads = static_cast<int>(std::min(platform::available_cpu_count(), 16u));
  config.memory_pattern = false;
  config.huge_page_buffers = true;
  config.spin_waiting = false;
  return config;
}

SessionConfig recognition_config() {
  SessionConfig config;
  config.intra_op_threads = 1;
  return config;
}

}  // namespace

bool ocr_models_present(const std::filesystem::path& folder) {
  return regular_file_present(folder / kDetFile) && regular_file_present(folder / kRecFile);
}

Result<OcrEngine> load_ocr_engine(const std::filesystem::path& folder) {
  // A runtime that cannot be bound is a failure of the runtime itself, not
  // of either model, and is reported as such.
  if (auto bound = bind_onnx_runtime(); !bound) return std::unexpected(std::move(bound.error()));
  auto load_rec = [&folder] {
    return with_context(OnnxSession::create(folder / kRecFile, recognition_config()),
                        [] { return std::string("loading OCR rec model"); });
  };
  // Each session takes a few hundred milliseconds to build (reading,
  // optimising, packing weights) and neither needs the other, so the
  // recognition session is built on a thread of its own meanwhile. Failures
  // are still reported as if built one after the other: detection's first.
  std::optional<Result<OnnxSession>> rec;
  TaskPool builder(1);
  builder.submit([&rec, &load_rec]() noexcept {
    try {
      rec.emplace(load_rec());
    } catch (...) {
      rec.reset();  // built again below, on this thread
    }
  });
  auto det = with_context(OnnxSession::create(folder / kDetFile, detection_config()),
                          [] { return std::string("loading OCR det model"); });
  builder.wait_idle();
  if (!det) return std::unexpected(std::move(det.error()));
  if (!rec) rec.emplace(load_rec());
  if (!*rec) return std::unexpected(std::move(rec->error()));
  auto character = (*rec)->custom_metadata("character");
  if (!character) return std::unexpected(std::move(character.error()));
  if (!character->has_value()) return fail("rec model has no character metadata");
  // The list ends up in document text; a model with broken UTF-8 in it must
  // not make that text ill-formed.
  return OcrEngine{std::move(*det), std::move(**rec), split_charset(utf8_lossy(**character))};
}

}  // namespace nuvrel
