// Word packages for tests: hand-made ones with exactly the XML a case needs,
// realistic ones made by python-docx, and python-docx as the independent
// reader of what the writer produced.
#ifndef NUVREL_CORE_TESTS_DOCX_PACKAGES_H_
#define NUVREL_CORE_TESTS_DOCX_PACKAGES_H_

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/docx/zip_archive.h"

namespace nuvrel::testing {

using Entries = std::vector<std::pair<std::string, std::string>>;

inline constexpr const char* kSystemPython = "/usr/bin/python3";

// A package holding exactly `entries`, in that order.
inline void write_package(const std::filesystem::path& path, const Entries& entries) {
  auto writer = ZipWriter::create(path);
  ASSERT_TRUE(writer) << writer.error().text();
  for (const auto& [name, content] : entries) {
    ASSERT_TRUE(writer->add(name, [content]() -> Result<std::string> { return content; }));
  }
  auto finished = writer->finish();
  ASSERT_TRUE(finished) << finished.error().text();
}

// Every entry of the package at `path` with its content, in archive order.
inline Entries read_package(const std::filesystem::path& path) {
  Entries entries;
  auto reader = ZipReader::open(path);
  EXPECT_TRUE(reader) << path;
  if (!reader) return entries;
  for (size_t i = 0; i < reader->names().size(); ++i) {
    auto content = reader->read(i);
    EXPECT_TRUE(content) << reader->names()[i];
    entries.emplace_back(reader->names()[i], content ? *content : std::string());
  }
  return entries;
}

inline std::string entry(const Entries& entries, const std::string& name) {
  for (const auto& [n, content] : entries) {
    if (n == name) return content;
  }
  ADD_FAILURE() << "no entry " << name;
  return {};
}

inline constexpr const char* kWordNamespaceUri = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// A body part whose paragraphs hold the given XML, in Word's namespace.
inline std::string body_xml(const std::string& paragraphs) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
         paragraphs + "</w:body></w:document>";
}

// Runs a program (no shell) and returns its standard output; a failed run
// fails the test.
inline std::string run_program(const std::vector<std::string>& argv) {
  int out[2];
  if (pipe(out) != 0) {
    ADD_FAILURE() << "pipe";
    return {};
  }
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(out[1]);
  std::string output;
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << argv[0] << " " << (argv.size() > 1 ? argv[1] : "");
  return output;
}

// The realistic sample document of tools/make_docx_fixtures.py.
inline std::filesystem::path make_sample_docx(const std::filesystem::path& folder) {
  const std::filesystem::path path = folder / "sample.docx";
  run_program({kSystemPython, std::string(NUVREL_SOURCE_DIR) + "/tools/make_docx_fixtures.py", "sample", path});
  return path;
}

// The document of tools/make_docx_fixtures.py whose personal data stands
// only where the text extraction does not read.
inline std::filesystem::path make_hidden_docx(const std::filesystem::path& folder) {
  const std::filesystem::path path = folder / "hidden.docx";
  run_program({kSystemPython, std::string(NUVREL_SOURCE_DIR) + "/tools/make_docx_fixtures.py", "hidden", path});
  return path;
}

// What python-docx and zipfile read from the package at `path`.
inline nlohmann::json inspect_docx(const std::filesystem::path& path) {
  const std::string out =
      run_program({kSystemPython, std::string(NUVREL_SOURCE_DIR) + "/core/tests/docx_inspect.py", path});
  return nlohmann::json::parse(out, nullptr, /*allow_exceptions=*/false);
}

}  // namespace nuvrel::testing

#endif  // NUVREL_CORE_TESTS_DOCX_PACKAGES_H_
