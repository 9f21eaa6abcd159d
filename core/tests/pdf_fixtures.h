// PDF fixtures made by tools/make_pdf_fixtures.py, the development OCR
// engine, and a runner for the independent tools (poppler, qpdf, tesseract)
// that tests check PDFs with.
#ifndef NUVREL_CORE_TESTS_PDF_FIXTURES_H_
#define NUVREL_CORE_TESTS_PDF_FIXTURES_H_

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/model/ocr_engine.h"
#include "core/tests/test_files.h"

namespace nuvrel::testing {

struct ToolRun {
  int status = -1;  // exit code, -1 when the tool did not exit normally
  std::string out;  // standard output
};

// Runs a program with an argument vector (no shell), standard error
// discarded.
inline ToolRun run_tool(const std::vector<std::string>& argv) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    close(fds[0]);
    close(fds[1]);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(fds[1]);
  ToolRun run;
  char buffer[1 << 16];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) run.out.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  return run;
}

// The folder of fixture PDFs. CTest runs every test case in a process of its
// own, so the folder is made once per version of the generator in the build
// folder and shared; a process that loses the race to create it uses the
// winner's.
inline const std::filesystem::path& pdf_fixtures() {
  static const std::filesystem::path dir = [] {
    namespace fs = std::filesystem;
    const fs::path tool = fs::path(NUVREL_SOURCE_DIR) / "tools" / "make_pdf_fixtures.py";
    const std::string script = read_bytes(tool);
    const fs::path root = fs::path(NUVREL_BINARY_DIR) / "test-fixtures";
    const fs::path ready = root / ("pdf-" + std::to_string(std::hash<std::string>{}(script)));
    if (fs::is_directory(ready)) return ready;
    fs::create_directories(root);
    std::string pattern = (root / "making-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a fixture folder");
    const fs::path making = pattern;
    if (run_tool({"/usr/bin/python3", tool.string(), making.string()}).status != 0) {
      fs::remove_all(making);
      throw std::runtime_error("make_pdf_fixtures.py failed");
    }
    if (rename(making.c_str(), ready.c_str()) != 0) fs::remove_all(making);
    return ready;
  }();
  return dir;
}

// The OCR engine of the development model folder, loaded once.
inline const OcrEngine& ocr_engine() {
  static const OcrEngine* engine = [] {
    auto loaded = load_ocr_engine(std::filesystem::path(NUVREL_SOURCE_DIR) / "spike" / "models" / "nuvrel");
    if (!loaded) throw std::runtime_error(loaded.error().root_text());
    return new OcrEngine(std::move(*loaded));
  }();
  return *engine;
}

inline std::filesystem::path pdf_fixture(const std::string& name) { return pdf_fixtures() / name; }

}  // namespace nuvrel::testing

#endif  // NUVREL_CORE_TESTS_PDF_FIXTURES_H_
