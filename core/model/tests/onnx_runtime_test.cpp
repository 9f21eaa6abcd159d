// The ONNX Runtime binding: a library that cannot be bound is an error of the
// session being created, never the end of the program, and a later attempt
// may still bind the right library. The binding is made once per process, so
// those cases run in a probe process of their own.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/model/onnx_runtime.h"

extern char** environ;

namespace nuvrel {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

const fs::path kModel = fs::path(NUVREL_SOURCE_DIR) / "spike/models/nuvrel/PP-OCRv6_det_small.onnx";

// A default object also stands for a pipe or a spawn that failed, so a status of 0 proves that the
// probe ran to its end.
struct ProcessOutput {
  int status = -1;  // exit status, or -1 when the process did not exit normally
  std::string out;
};

// Starts args[0], which must be a path since PATH is not searched, and collects what it prints
// until it ends.
ProcessOutput run_probe(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Just standard output goes into the pipe. Messages written to standard error go where the
  // parent's go, so they cannot disturb the count of lines.
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The read below ends when no write end is open any more. If the parent kept this one, it would
  // wait forever.
  close(pipe_fds[1]);
  ProcessOutput result;
  char buffer[4096];
  ssize_t n;
  while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) result.out.append(buffer, static_cast<size_t>(n));
  close(pipe_fds[0]);
  // Without a child there is nothing to wait for, and pid names no process.
  if (spawned != 0) return result;
  // The wait comes after the pipe is drained: a probe whose output filled the pipe would block on
  // writing while the parent waited for it.
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// Takes just the lines that end in a break: text after the last break is dropped, while an empty
// line between two breaks is kept.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1) {
    lines.push_back(text.substr(from, nl - from));
  }
  return lines;
}

TEST(OnnxRuntimeBindingTest, UnusableLibraryIsAnErrorAndALaterBindStillWorks) {
  const fs::path not_a_library = fs::temp_directory_path() / ("nuvrel-not-a-library-" + std::to_string(getpid()));
  std::ofstream(not_a_library) << "plain text, not a shared object\n";
  struct Case {
    std::string library;
    std::string error;  // what the first line must hold
  };
  // Each case fails one step later: no file, a file that is no shared object, a shared object
  // without the runtime's entry point, and a runtime too old for the API version.
  const Case cases[] = {
      {"/nonexistent/libonnxruntime.so.1", "cannot load the ONNX Runtime library /nonexistent/libonnxruntime.so.1: "},
      {not_a_library.string(), "cannot load the ONNX Runtime library " + not_a_library.string() + ": "},
      {"libz.so.1", "not an ONNX Runtime library (no OrtGetApiBase): libz.so.1"},
      {FAKE_OLD_ORT, std::string("ONNX Runtime 0.9.0 at ") + FAKE_OLD_ORT + " does not offer API version "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.library);
    // The same process then binds the development library: a failed bind is
    // not remembered.
    const ProcessOutput probe = run_probe({ORT_BIND_PROBE, kModel.string(), c.library, "-"});
    ASSERT_EQ(probe.status, 0) << probe.out;
    const auto lines = lines_of(probe.out);
    // One line for each library argument: the unusable one, then the dash, which unsets the
    // variable. The probe's status stays 0 when a load fails, so the lines carry the outcome.
    ASSERT_EQ(lines.size(), 2u) << probe.out;
    EXPECT_THAT(lines[0], StartsWith("error: "));
    EXPECT_THAT(lines[0], HasSubstr(c.error));
    EXPECT_EQ(lines[1], "ok");
  }
  fs::remove(not_a_library);
}

// A folder in place of a model file makes the probe load the named-entity engine, whose own
// context must stand before the binding's text.
TEST(OnnxRuntimeBindingTest, UnusableLibraryFailsTheEngineLoad) {
  const fs::path folder = fs::path(NUVREL_SOURCE_DIR) / "spike/models/nuvrel";
  const ProcessOutput probe = run_probe({ORT_BIND_PROBE, folder.string(), "/nonexistent/libonnxruntime.so.1", "-"});
  ASSERT_EQ(probe.status, 0) << probe.out;
  const auto lines = lines_of(probe.out);
  ASSERT_EQ(lines.size(), 2u) << probe.out;
  EXPECT_THAT(lines[0], StartsWith("error: GLiNER load: cannot load the ONNX Runtime library "
                                   "/nonexistent/libonnxruntime.so.1: "));
  EXPECT_EQ(lines[1], "ok");
}

TEST(OnnxRuntimeBindingTest, LibraryPathFollowsTheVariableThenTheCheckout) {
  const char* saved = std::getenv("ORT_DYLIB_PATH");
  // Copied at once, since setenv may invalidate the pointer from getenv; after this, saved is just
  // tested for null. The checks between are EXPECT, so a failed one does not skip putting the
  // variable back for the other tests in this process.
  const std::string restore = saved ? saved : "";
  setenv("ORT_DYLIB_PATH", "/opt/elsewhere/libonnxruntime.so.1", 1);
  EXPECT_EQ(onnx_runtime_library_path(), fs::path("/opt/elsewhere/libonnxruntime.so.1"));
  setenv("ORT_DYLIB_PATH", "", 1);  // an empty value counts as unset
  EXPECT_EQ(onnx_runtime_library_path(), fs::path(NUVREL_SOURCE_DIR) / "spike/onnxruntime/libonnxruntime.so.1");
  if (saved) {
    setenv("ORT_DYLIB_PATH", restore.c_str(), 1);
  } else {
    unsetenv("ORT_DYLIB_PATH");
  }
}

class OnnxSessionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto created = OnnxSession::create(kModel, SessionConfig{2, 99});
    ASSERT_TRUE(created) << error_text(created.error());
    // The session moves out of the local result to the heap, where the tests of this fixture share
    // it until TearDownTestSuite deletes it.
    session_ = new OnnxSession(std::move(*created));
  }
  static void TearDownTestSuite() {
    delete session_;
    session_ = nullptr;
  }
  static OnnxSession* session_;
};
OnnxSession* OnnxSessionTest::session_ = nullptr;

TEST_F(OnnxSessionTest, BadInputsAreErrorsNotCrashes) {
  struct Case {
    const char* what;
    Tensor input;
    const char* error;
  };
  // 3 * 32 * 32 = 3072 values fit both {1, 3, 32, 32} and {3, 32, 32}, so in the case of the wrong
  // rank the count is right and the rank is the one thing wrong.
  const std::vector<float> pixels(3 * 32 * 32, 0.5f);
  const Case cases[] = {
      {"values fewer than the shape holds", Tensor{"x", TensorType::kFloat, {1, 3, 32, 32}, {1.0f, 2.0f}, {}, {}},
       "tensor x: 2 values for shape of 3072"},
      {"unknown input name", Tensor{"y", TensorType::kFloat, {1, 3, 32, 32}, pixels, {}, {}}, "y"},
      {"wrong element type", Tensor{"x", TensorType::kInt64, {1, 3, 32, 32}, {}, std::vector<int64_t>(3072, 1), {}},
       "tensor(int64)"},
      {"wrong rank", Tensor{"x", TensorType::kFloat, {3, 32, 32}, pixels, {}, {}}, "rank"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto out = session_->run({c.input});
    ASSERT_FALSE(out);
    EXPECT_THAT(error_text(out.error()), HasSubstr(c.error));
  }
}

TEST_F(OnnxSessionTest, RunIntoReusedOutputsMatchFreshRuns) {
  // A large run, then a smaller one into the same outputs: the second must
  // hold exactly its own values, nothing left over from the first.
  std::vector<Tensor> reused;
  for (int64_t side : {96, 32, 64}) {
    std::vector<float> pixels(static_cast<size_t>(3 * side * side));
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<float>(i % 7) / 7.0f;
    const std::vector<Tensor> input = {Tensor{"x", TensorType::kFloat, {1, 3, side, side}, pixels, {}, {}}};
    auto fresh = session_->run(input);
    ASSERT_TRUE(fresh) << error_text(fresh.error());
    // reused starts empty and then carries the outputs of the side before: 9216 floats, then 1024,
    // then 4096, so it has to shrink and to grow.
    auto ran = session_->run_into(input, reused);
    ASSERT_TRUE(ran) << error_text(ran.error());
    ASSERT_EQ(reused.size(), fresh->size());
    EXPECT_EQ(reused[0].name, (*fresh)[0].name);
    EXPECT_EQ(reused[0].shape, (std::vector<int64_t>{1, 1, side, side}));
    EXPECT_EQ(reused[0].floats, (*fresh)[0].floats) << side;
  }
}

TEST(OnnxSessionBuffersTest, HugePageBuffersGiveTheSameOutputsAsTheRuntimesArena) {
  // Pictures large enough for buffers of megabytes, which come from the
  // huge-page arena, then a small one, whose buffers do not; each run after
  // the first takes memory given back by the runs before it.
  SessionConfig plain{2, 99};
  plain.memory_pattern = false;
  // Copied after memory_pattern is cleared, so the two sessions differ in huge_page_buffers alone
  // and a difference in their outputs can be put down to it.
  SessionConfig huge = plain;
  huge.huge_page_buffers = true;
  auto reference = OnnxSession::create(kModel, plain);
  ASSERT_TRUE(reference) << error_text(reference.error());
  auto tested = OnnxSession::create(kModel, huge);
  ASSERT_TRUE(tested) << error_text(tested.error());
  // The input for side 640 takes 3 * 640 * 640 * 4 = 4915200 bytes, the one for side 64 just
  // 49152.
  for (int64_t side : {640, 512, 640, 64}) {
    std::vector<float> pixels(static_cast<size_t>(3 * side * side));
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<float>((i * 31) % 101) / 101.0f;
    const std::vector<Tensor> input = {Tensor{"x", TensorType::kFloat, {1, 3, side, side}, pixels, {}, {}}};
    auto expected = reference->run(input);
    ASSERT_TRUE(expected) << error_text(expected.error());
    auto got = tested->run(input);
    ASSERT_TRUE(got) << error_text(got.error());
    ASSERT_EQ(got->size(), expected->size());
    EXPECT_EQ((*got)[0].shape, (*expected)[0].shape);
    EXPECT_EQ((*got)[0].floats, (*expected)[0].floats) << side;
  }
}

TEST_F(OnnxSessionTest, MissingMetadataKeyIsAbsentNotAnError) {
  auto value = session_->custom_metadata("character");
  // Two levels: the lookup itself must succeed, and the optional inside it is empty. This lets a
  // caller tell a missing key from a failed lookup.
  ASSERT_TRUE(value) << error_text(value.error());
  EXPECT_FALSE(value->has_value());
}

TEST(OnnxSessionCreateTest, MissingOrMalformedModelIsAnError) {
  const fs::path garbage = fs::temp_directory_path() / ("nuvrel-garbage-" + std::to_string(getpid()) + ".onnx");
  std::ofstream(garbage) << "not a model";
  // The first model does not exist, the second can be read but is no model; both must reach the
  // caller with the runtime's error as the innermost layer.
  for (const fs::path& model : {fs::path("/nonexistent/model.onnx"), garbage}) {
    SCOPED_TRACE(model.string());
    auto session = OnnxSession::create(model, SessionConfig{});
    ASSERT_FALSE(session);
    EXPECT_FALSE(error_text(session.error()).empty());
    EXPECT_EQ(session.error().layers().back().source, "onnx");
  }
  fs::remove(garbage);
}

}  // namespace
}  // namespace nuvrel
