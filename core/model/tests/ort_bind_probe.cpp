// Binds ONNX Runtime in a process of its own, since the binding is made once
// per process: for each argument after the model it sets ORT_DYLIB_PATH to
// that argument ("-" unsets it), creates a session of the model (or loads the
// named-entity engine, when the model is a folder) and prints one line, "ok"
// or "error: " and the error text. Ends with status 0 unless
// it is used wrongly, so a crash is told apart from a failed load.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <filesystem>

#include "core/model/gliner_engine.h"
#include "core/model/onnx_runtime.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s MODEL LIBRARY|- ...\n", argv[0]);
    return 2;
  }
  for (int i = 2; i < argc; ++i) {
    const std::string library = argv[i];
    if (library == "-") {
      unsetenv("ORT_DYLIB_PATH");
    } else {
      setenv("ORT_DYLIB_PATH", library.c_str(), 1);
    }
    std::string error;
    if (std::filesystem::is_directory(argv[1])) {
      auto engine = nuvrel::load_gliner_engine(argv[1]);
      if (!engine) error = nuvrel::error_text(engine.error());
    } else {
      auto session = nuvrel::OnnxSession::create(argv[1], nuvrel::SessionConfig{});
      if (!session) error = nuvrel::error_text(session.error());
    }
    if (error.empty()) {
      std::printf("ok\n");
    } else {
      std::printf("error: %s\n", error.c_str());
    }
  }
  return 0;
}
