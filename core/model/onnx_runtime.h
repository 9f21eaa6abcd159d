// A small interface over ONNX Runtime, which is loaded at run time.
//
// The runtime library is the file named by ORT_DYLIB_PATH when that is set,
// else the development checkout's spike/onnxruntime/libonnxruntime.so.1, else
// the one in an installed program's private library folder (../lib/nuvrel
// beside its bin folder), else libonnxruntime.so.1 from the normal library
// search. It is bound once per
// process, by the first session created; a missing or incompatible library is
// an error of that session, never the end of the program.
#ifndef NUVREL_CORE_MODEL_ONNX_RUNTIME_H_
#define NUVREL_CORE_MODEL_ONNX_RUNTIME_H_

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/core_error.h"

namespace nuvrel {

enum class TensorType { kFloat, kInt64, kBool };

// A dense tensor in row-major order. Only the vector of its type is used:
// `floats`, `ints`, or `bools` (one byte per element, 0 or 1).
struct Tensor {
  std::string name;
  TensorType type = TensorType::kFloat;
  std::vector<int64_t> shape;
  std::vector<float> floats;
  std::vector<int64_t> ints;
  std::vector<uint8_t> bools;

  size_t element_count() const;
};

struct SessionConfig {
  // Unset values keep ONNX Runtime's defaults.
  std::optional<int> intra_op_threads;
  std::optional<int> graph_optimization_level;  // 99 enables all
  // False turns off the runtime's memory pattern: the plan, made after the
  // first run of each input shape, that places all the run's intermediate
  // tensors in one block. For a page-sized picture that block is far larger
  // than what the tensors need at any one time.
  bool memory_pattern = true;
  // True takes the session's large buffers from one process-wide arena of
  // huge pages (platform/huge_page_arena.h) in place of the runtime's own
  // arena. A picture of a page needs hundreds of megabytes of them, which
  // the runtime's arena faults in 4 KiB at a time on the first run; this one
  // does it 2 MiB at a time, and like it keeps them for the next run.
  bool huge_page_buffers = false;
  // False makes the session's idle pool threads sleep at once instead of
  // spinning a while for the next piece of work.
  bool spin_waiting = true;
};

class OnnxSession {
 public:
  // Binds the runtime if needed and creates a session of the model file.
  // Failures are ONNX Runtime's own descriptions (source "onnx").
  static Result<OnnxSession> create(const std::filesystem::path& model, const SessionConfig& config);

  // Runs the model with `inputs` and returns the outputs named, in order
  // (all outputs when `output_names` is empty).
  // Safe to call from several threads at once.
  Result<std::vector<Tensor>> run(const std::vector<Tensor>& inputs,
                                  const std::vector<std::string>& output_names = {}) const;

  // Like run, but writes the outputs into `outputs`, reusing the storage its
  // tensors already hold: a caller that runs the session many times keeps one
  // buffer instead of taking fresh memory for every run.
  Result<void> run_into(const std::vector<Tensor>& inputs, std::vector<Tensor>& outputs,
                        const std::vector<std::string>& output_names = {}) const;

  const std::vector<std::string>& input_names() const;
  const std::vector<std::string>& output_names() const;

  // The model's custom metadata value for `key`, nullopt when absent.
  Result<std::optional<std::string>> custom_metadata(std::string_view key) const;

 private:
  struct Impl;
  explicit OnnxSession(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
  std::shared_ptr<Impl> impl_;
};

// The library file that binding would load now (see the comment above).
std::filesystem::path onnx_runtime_library_path();

// Binds the runtime library (once per process; a failure is tried again on
// the next call). Answers the runtime's version text.
Result<std::string> bind_onnx_runtime();

// The development fallback of the library, when this is a development build
// and the file exists.
std::optional<std::filesystem::path> development_onnx_runtime();

}  // namespace nuvrel

#endif  // NUVREL_CORE_MODEL_ONNX_RUNTIME_H_
