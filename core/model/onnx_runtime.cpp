/*
 * Loads ONNX Runtime with dlopen instead of linking to it, and wraps its sessions so that failures
 * come back as Result values, not exceptions. Binding picks a library file, fetches its function
 * table, then creates the one environment and registers the huge-page arena, all under a mutex in
 * a Runtime object that is never destroyed. Session creation binds first, so the environment and
 * the arena flag are settled before it reads them. A run lends the caller's input vectors to the
 * runtime without copying and copies the outputs into tensors the caller owns.
 */
#include "core/model/onnx_runtime.h"

#define ORT_API_MANUAL_INIT
#include <onnxruntime_cxx_api.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>

#include "core/base/utf8.h"
#include "platform/executable_path.h"
#include "platform/huge_page_arena.h"
#include "platform/huge_pages.h"

namespace nuvrel {
namespace {

constexpr const char* kLibraryName = "libonnxruntime.so.1";

// Buffers from this size up come from the huge-page arena; smaller ones from
// the C library, which reuses its own memory well.
constexpr size_t kArenaBufferSize = size_t{1} << 20;
// The alignment the runtime's own CPU allocator gives its buffers.
constexpr size_t kBufferAlignment = 64;

// The runtime's view of the huge-page arena: an allocator registered with
// the environment, used by the sessions made with `huge_page_buffers`.
struct ArenaAllocator : OrtAllocator {
  // Both pointers are borrowed from the Runtime object that holds this struct. The callbacks get a
  // plain OrtAllocator and cast it down, which holds because they are installed only in an
  // ArenaAllocator.
  platform::HugePageArena* arena = nullptr;
  const OrtMemoryInfo* info = nullptr;
};

void* ORT_API_CALL arena_alloc(OrtAllocator* self, size_t size) {
  if (size >= kArenaBufferSize) {
    // An arena that yields no buffer is no failure: the request falls through to the C library.
    if (void* buffer = static_cast<ArenaAllocator*>(self)->arena->take(size)) return buffer;
  }
  // aligned_alloc wants a size that is a multiple of the alignment, so this rounds up to the next
  // 64: 100 becomes 128, and 0 is raised to 1 first and becomes 64.
  const size_t rounded = (std::max<size_t>(size, 1) + kBufferAlignment - 1) / kBufferAlignment * kBufferAlignment;
  return std::aligned_alloc(kBufferAlignment, rounded);
}

void ORT_API_CALL arena_free(OrtAllocator* self, void* p) {
  if (p == nullptr) return;
  // Every arena buffer starts on a grain boundary: a pointer that does not
  // is the C library's, and needs no look-up under the arena's lock.
  const bool may_be_arenas = reinterpret_cast<uintptr_t>(p) % platform::HugePageArena::kGrain == 0;
  // A C library buffer can start on a grain boundary by chance; give_back then answers false and
  // the pointer goes on to free.
  if (may_be_arenas && static_cast<ArenaAllocator*>(self)->arena->give_back(p)) return;
  std::free(p);
}

const OrtMemoryInfo* ORT_API_CALL arena_info(const OrtAllocator* self) {
  return static_cast<const ArenaAllocator*>(self)->info;
}

// The process-wide binding: the runtime library stays loaded until exit (ORT
// objects may outlive any scope that could unload it), and one environment
// serves every session, as does one huge-page arena.
struct Runtime {
  // Held for the whole of a binding, so threads that ask at the same time wait and then get the
  // finished result.
  std::mutex mutex;
  bool bound = false;
  std::string version;
  std::unique_ptr<Ort::Env> env;
  platform::HugePageArena arena;
  // Starts empty because a real one needs the runtime's function table, which exists only after
  // binding.
  Ort::MemoryInfo arena_info{nullptr};
  // The environment keeps the address of this allocator, so it must stay in place as long as the
  // environment does.
  ArenaAllocator arena_allocator;
  bool arena_registered = false;
};

Runtime& runtime() {
  static Runtime* instance = new Runtime();  // never destroyed: sessions may outlive statics
  return *instance;
}

// Registers the huge-page arena with the environment. A runtime that refuses
// it still serves every session, each with an arena of its own.
void register_arena(Runtime& rt) {
  try {
    rt.arena_info = Ort::MemoryInfo::CreateCpu(OrtDeviceAllocator, OrtMemTypeDefault);
    ArenaAllocator& allocator = rt.arena_allocator;
    allocator.version = ORT_API_VERSION;
    allocator.Alloc = arena_alloc;
    allocator.Free = arena_free;
    allocator.Info = arena_info;
    // Reserved buffers come from the same function as ordinary ones, so arena_free can take back
    // either kind.
    allocator.Reserve = arena_alloc;
    allocator.arena = &rt.arena;
    allocator.info = rt.arena_info;
    // The C interface reports failure as a status value; ThrowOnError turns it into an exception,
    // so the catch below handles it like a failure of the C++ wrapper.
    Ort::ThrowOnError(Ort::GetApi().RegisterAllocator(*rt.env, &allocator));
    rt.arena_registered = true;
  } catch (const std::exception&) {
    rt.arena_registered = false;
  }
}

// ONNX Runtime logs to standard error by default; the MCP server's standard
// error must carry nothing but its own note, and failures reach us as errors.
void discard_log(void*, OrtLoggingLevel, const char*, const char*, const char*, const char*) {}

CoreError onnx_error(const std::string& what) { return error_from_cause("onnx", what); }

}  // namespace

std::optional<std::filesystem::path> development_onnx_runtime() {
  auto checkout = platform::development_checkout();
  if (!checkout) return std::nullopt;
  auto path = *checkout / "spike" / "onnxruntime" / kLibraryName;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  return path;
}

// Candidates are tried in a fixed order. A path from the environment variable is returned without
// a check, so a wrong one fails in dlopen instead of falling through to the next candidate; an
// empty variable counts as unset.
std::filesystem::path onnx_runtime_library_path() {
  if (const char* env = std::getenv("ORT_DYLIB_PATH"); env != nullptr && *env != '\0') return env;
  if (auto dev = development_onnx_runtime()) return *dev;
  // An installed program carries its runtime in its private library folder,
  // as a Windows program finds its DLL beside its executable.
  if (auto folder = platform::private_library_folder()) {
    auto path = *folder / kLibraryName;
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) return path;
  }
  // A bare name without a slash makes dlopen go through the system's library search.
  return kLibraryName;
}

Result<std::string> bind_onnx_runtime() {
  Runtime& rt = runtime();
  std::lock_guard lock(rt.mutex);
  if (rt.bound) return rt.version;
  const std::filesystem::path path = onnx_runtime_library_path();
  // RTLD_NOW resolves the library's symbols here, so an unresolved one is an error of this call
  // and not a crash in a later run. RTLD_LOCAL keeps its symbols from serving libraries loaded
  // afterwards.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // dlerror clears its message when read, so it is called once and the pointer kept.
    const char* why = dlerror();
    return std::unexpected(onnx_error("cannot load the ONNX Runtime library " + path_display(path) + ": " +
                                      (why ? why : "unknown error")));
  }
  using GetApiBase = const OrtApiBase* (*)();
  auto get_base = reinterpret_cast<GetApiBase>(dlsym(handle, "OrtGetApiBase"));
  if (get_base == nullptr) {
    dlclose(handle);
    return std::unexpected(onnx_error("not an ONNX Runtime library (no OrtGetApiBase): " + path_display(path)));
  }
  const OrtApiBase* base = get_base();
  // GetApi answers null when the library is too old for the API version this program was compiled
  // against.
  const OrtApi* api = base ? base->GetApi(ORT_API_VERSION) : nullptr;
  if (api == nullptr) {
    // The version text lives in the library: copy it before unloading.
    const std::string version = base ? base->GetVersionString() : "unknown";
    dlclose(handle);
    return std::unexpected(onnx_error(fmt::format("ONNX Runtime {} at {} does not offer API version {}", version,
                                                  path_display(path), ORT_API_VERSION)));
  }
  // With ORT_API_MANUAL_INIT the C++ wrapper has no function table until this call, so it must
  // precede the first Ort object, the environment below.
  Ort::InitApi(api);
  try {
    rt.env = std::make_unique<Ort::Env>(ORT_LOGGING_LEVEL_ERROR, "nuvrel", discard_log, nullptr);
  } catch (const std::exception& e) {
    return std::unexpected(onnx_error(e.what()));
  }
  register_arena(rt);
  rt.version = base->GetVersionString();
  // Set only once the environment exists, so a failed attempt leaves it false and the next call
  // starts over. A refused arena does not prevent it.
  rt.bound = true;
  return rt.version;
}

// An empty shape is a scalar and counts 1. A negative dimension counts as 0 and makes the whole
// product 0: {2, 3} gives 6, {2, -1, 3} gives 0.
size_t Tensor::element_count() const {
  size_t n = 1;
  for (int64_t d : shape) n *= static_cast<size_t>(d < 0 ? 0 : d);
  return n;
}

// Held through a shared_ptr, so copies of an OnnxSession share one loaded model. The names are
// read once at creation and not changed afterwards.
struct OnnxSession::Impl {
  Ort::Session session{nullptr};
  std::vector<std::string> inputs;
  std::vector<std::string> outputs;
};

Result<OnnxSession> OnnxSession::create(const std::filesystem::path& model, const SessionConfig& config) {
  if (auto bound = bind_onnx_runtime(); !bound) return std::unexpected(std::move(bound.error()));
  try {
    Ort::SessionOptions options;
    if (config.intra_op_threads) options.SetIntraOpNumThreads(*config.intra_op_threads);
    if (config.graph_optimization_level) {
      options.SetGraphOptimizationLevel(static_cast<GraphOptimizationLevel>(*config.graph_optimization_level));
    }
    if (!config.memory_pattern) options.DisableMemPattern();
    // Asking for the environment's allocators makes sense only if register_arena succeeded;
    // otherwise the session is built with the runtime's own arena.
    if (config.huge_page_buffers && runtime().arena_registered) options.AddConfigEntry("session.use_env_allocators", "1");
    if (!config.spin_waiting) options.AddConfigEntry("session.intra_op.allow_spinning", "0");
    auto impl = std::make_shared<Impl>();
    impl->session = Ort::Session(*runtime().env, model.c_str(), options);
    Ort::AllocatorWithDefaultOptions allocator;
    for (size_t i = 0; i < impl->session.GetInputCount(); ++i) {
      // The returned name is freed at the end of this statement, so emplace_back must copy its
      // text into a string.
      impl->inputs.emplace_back(impl->session.GetInputNameAllocated(i, allocator).get());
    }
    for (size_t i = 0; i < impl->session.GetOutputCount(); ++i) {
      impl->outputs.emplace_back(impl->session.GetOutputNameAllocated(i, allocator).get());
    }
    return OnnxSession(std::move(impl));
  } catch (const std::exception& e) {
    return std::unexpected(onnx_error(e.what()));
  }
}

const std::vector<std::string>& OnnxSession::input_names() const { return impl_->inputs; }
const std::vector<std::string>& OnnxSession::output_names() const { return impl_->outputs; }

Result<std::vector<Tensor>> OnnxSession::run(const std::vector<Tensor>& inputs,
                                             const std::vector<std::string>& output_names) const {
  std::vector<Tensor> outputs;
  if (auto done = run_into(inputs, outputs, output_names); !done) return std::unexpected(std::move(done.error()));
  return outputs;
}

// Works in three steps: wrap the inputs, run, copy the outputs. An error in the first two leaves
// `result` untouched; one during copying can leave some of its tensors already overwritten.
Result<void> OnnxSession::run_into(const std::vector<Tensor>& inputs, std::vector<Tensor>& result,
                                   const std::vector<std::string>& output_names) const {
  try {
    // Describes the callers' vectors as ordinary CPU memory; nothing is allocated from it.
    const auto memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
    std::vector<Ort::Value> values;
    std::vector<const char*> names;
    values.reserve(inputs.size());
    for (const Tensor& t : inputs) {
      const size_t count = t.element_count();
      switch (t.type) {
        case TensorType::kFloat:
          // The runtime is told `count` from the shape, not the vector's real size, so a mismatch
          // must stop here or it would read past the end. Shape {2, 3} with 5 values is refused.
          if (t.floats.size() != count) return fail("tensor {}: {} values for shape of {}", t.name, t.floats.size(), count);
          // The value only points at the tensor's data and shape, so `inputs` must stay unchanged
          // until Run returns. The const_cast is there because the wrapper takes a mutable pointer
          // even for inputs.
          values.push_back(Ort::Value::CreateTensor<float>(memory, const_cast<float*>(t.floats.data()), count,
                                                           t.shape.data(), t.shape.size()));
          break;
        case TensorType::kInt64:
          if (t.ints.size() != count) return fail("tensor {}: {} values for shape of {}", t.name, t.ints.size(), count);
          values.push_back(Ort::Value::CreateTensor<int64_t>(memory, const_cast<int64_t*>(t.ints.data()), count,
                                                             t.shape.data(), t.shape.size()));
          break;
        case TensorType::kBool:
          if (t.bools.size() != count) return fail("tensor {}: {} values for shape of {}", t.name, t.bools.size(), count);
          // The elements are uint8_t, so this uses the untyped overload with an explicit element
          // type. It takes a length in bytes, which equals `count` at one byte per element.
          values.push_back(Ort::Value::CreateTensor(memory, const_cast<uint8_t*>(t.bools.data()), count,
                                                    t.shape.data(), t.shape.size(),
                                                    ONNX_TENSOR_ELEMENT_DATA_TYPE_BOOL));
          break;
      }
      names.push_back(t.name.c_str());
    }
    const std::vector<std::string>& wanted = output_names.empty() ? impl_->outputs : output_names;
    std::vector<const char*> out_names;
    for (const std::string& n : wanted) out_names.push_back(n.c_str());
    auto outputs = impl_->session.Run(Ort::RunOptions{nullptr}, names.data(), values.data(), values.size(),
                                      out_names.data(), out_names.size());
    // Resizing keeps the tensors already there along with their buffers, which is what lets
    // repeated runs reuse storage.
    result.resize(outputs.size());
    for (size_t i = 0; i < outputs.size(); ++i) {
      Tensor& t = result[i];
      t.name = wanted[i];
      auto info = outputs[i].GetTensorTypeAndShapeInfo();
      t.shape = info.GetShape();
      const size_t count = info.GetElementCount();
      // All three are emptied because an output's type may differ from what this slot held before;
      // clear keeps the capacity.
      t.floats.clear();
      t.ints.clear();
      t.bools.clear();
      switch (info.GetElementType()) {
        case ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT: {
          const float* p = outputs[i].GetTensorData<float>();
          t.type = TensorType::kFloat;
          if (t.floats.capacity() < count) {
            // The old buffer is released before the larger one is taken, so the two are never held
            // together. The huge-page request has to come before assign, which first touches the
            // new memory. For 4000 floats it covers 16000 bytes.
            std::vector<float>().swap(t.floats);
            t.floats.reserve(count);
            platform::prefer_huge_pages(t.floats.data(), count * sizeof(float));
          }
          t.floats.assign(p, p + count);
          break;
        }
        case ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64: {
          const int64_t* p = outputs[i].GetTensorData<int64_t>();
          t.type = TensorType::kInt64;
          t.ints.assign(p, p + count);
          break;
        }
        case ONNX_TENSOR_ELEMENT_DATA_TYPE_BOOL: {
          const bool* p = outputs[i].GetTensorData<bool>();
          t.type = TensorType::kBool;
          for (size_t k = 0; k < count; ++k) t.bools.push_back(p[k] ? 1 : 0);
          break;
        }
        default:
          return fail("output {} has an unsupported element type", t.name);
      }
    }
    return {};
  } catch (const std::exception& e) {
    return std::unexpected(onnx_error(e.what()));
  }
}

// Three outcomes: an error when the runtime throws, an empty optional when the model lacks the
// key, else a copy of the text. The key is copied into a string first because a string_view need
// not end in a null byte.
Result<std::optional<std::string>> OnnxSession::custom_metadata(std::string_view key) const {
  try {
    Ort::AllocatorWithDefaultOptions allocator;
    Ort::ModelMetadata meta = impl_->session.GetModelMetadata();
    auto value = meta.LookupCustomMetadataMapAllocated(std::string(key).c_str(), allocator);
    if (!value) return std::optional<std::string>();
    return std::optional<std::string>(value.get());
  } catch (const std::exception& e) {
    return std::unexpected(onnx_error(e.what()));
  }
}

}  // namespace nuvrel
