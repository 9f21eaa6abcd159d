// The asset protocol over any request path, against a real preview folder
// with files inside it, a sibling folder, files outside it and symbolic links
// out of it: what is served is always a regular file below the folder, is
// exactly what an independent resolution of the request names, and comes
// back whole or as the range the answer claims.
//
// Input: one byte of choices, then the text. Bits 0-1 put a prefix before the
// text, since a fuzzer cannot guess the folder's random name: none, the
// folder's real path, the same percent-encoded, or its parent's real path.
// Bits 2-3 pick the scope argument: the folder, the folder with a trailing
// "/", a symbolic link to it, or a folder that does not exist. Bit 4 asks for
// a byte range: the text up to its first "\n" is the Range header.
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cctype>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "desktop/shell/asset_scope.h"
#include "fuzz/fuzz_support.h"

namespace {

namespace fs = std::filesystem;
namespace fuzz = nuvrel::fuzz;

void write_file(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) fuzz::fail("cannot write the fixture " + path.string());
}

std::optional<std::string> real_path(const std::string& path) {
  char buffer[PATH_MAX];
  if (::realpath(path.c_str(), buffer) == nullptr) return std::nullopt;
  return std::string(buffer);
}

std::string encoded(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '.' || c == '_' || c == '-') {
      out += static_cast<char>(c);
    } else {
      out += fmt::format("%{:02X}", c);
    }
  }
  return out;
}

std::pair<dev_t, ino_t> identity(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) fuzz::fail("cannot stat " + path);
  return {st.st_dev, st.st_ino};
}

// The folder tree, made once per process. Files inside hold lower-case text
// and digits only; every file outside holds "SECRET".
struct Fixture {
  fs::path view;          // the scope, as made
  std::string view_real;  // its real path
  std::string root_real;  // its parent's real path
  fs::path view_link;     // a symbolic link to the scope
  fs::path nowhere;       // a scope that does not exist
  std::map<std::pair<dev_t, ino_t>, std::string> inside;  // the regular files below the scope

  Fixture() {
    const fs::path root = fuzz::scratch();
    view = root / "view";
    write_file(view / "page0_1.jpg", "0123456789");
    write_file(view / "deep" / "er" / "page1_2.png", "deeper");
    write_file(view / "empty.jpg", "");
    write_file(root / "outside.jpg", "SECRET outside");
    write_file(root / "documents" / "secret.txt", "SECRET document");
    // A sibling whose name starts with the scope's: a text prefix test would let it in.
    write_file(root / "view2" / "page0_1.jpg", "SECRET sibling");
    fs::create_symlink(root / "documents" / "secret.txt", view / "link-out.jpg");
    fs::create_symlink("../outside.jpg", view / "relative-out.jpg");
    fs::create_directory_symlink(root / "documents", view / "dir-out");
    fs::create_symlink(view / "page0_1.jpg", view / "link-in.jpg");
    fs::create_symlink("loop.jpg", view / "loop.jpg");
    fs::create_symlink(root / "missing.jpg", view / "dangling.jpg");
    // Opening a pipe for reading would wait for a writer forever.
    if (::mkfifo((view / "pipe.jpg").c_str(), 0600) != 0) fuzz::fail("cannot make the pipe");
    view_link = root / "view-link";
    fs::create_directory_symlink(view, view_link);
    nowhere = root / "nowhere";

    view_real = real_path(view.string()).value();
    root_real = real_path(root.string()).value();
    for (const auto& entry : fs::recursive_directory_iterator(view)) {
      if (entry.is_symlink() || !entry.is_regular_file()) continue;
      inside[identity(entry.path().string())] = fuzz::read_file(entry.path());
    }
  }
};

const Fixture& fixture() {
  static const Fixture made;
  return made;
}


// What should be served, worked out with realpath(3) and string tests: a
// regular file whose real path lies below the scope's, named by an absolute
// path with no ".." in it and no NUL.
std::optional<std::string> expected_file(const std::optional<std::string>& scope_real, std::string_view request) {
  if (!scope_real) return std::nullopt;
  if (request.starts_with('/')) request.remove_prefix(1);
  std::string path = fuzz::percent_decoded(request);
  if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) return std::nullopt;
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (std::string_view(path).substr(start, end - start) == "..") return std::nullopt;
    start = end + 1;
  }
  auto real = real_path(path);
  if (!real || !real->starts_with(*scope_real + "/")) return std::nullopt;
  struct stat st {};
  if (::stat(real->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return real;
}

std::string header(const nuvrel::desktop::SchemeResponse& answer, std::string_view name) {
  for (const auto& [key, value] : answer.headers) {
    if (key == name) return value;
  }
  return {};
}

uint64_t number(std::string_view text, const std::string& what) {
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) fuzz::fail("not a number in " + what);
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Fixture& fix = fixture();
  fuzz::InputReader input(data, size);
  const unsigned choices = static_cast<unsigned>(input.take(1));
  std::string_view text = input.rest();

  std::optional<std::string_view> range;
  if (choices & 0x10) {
    size_t line_end = text.find('\n');
    range = text.substr(0, line_end);
    text = line_end == std::string_view::npos ? std::string_view() : text.substr(line_end + 1);
  }
  std::string request;
  switch (choices & 3) {
    case 0: break;
    case 1: request = "/" + fix.view_real; break;
    case 2: request = "/" + encoded(fix.view_real); break;
    case 3: request = "/" + fix.root_real; break;
  }
  request += text;

  fs::path scope;
  std::optional<std::string> scope_real = fix.view_real;
  switch ((choices >> 2) & 3) {
    case 0: scope = fix.view; break;
    case 1: scope = fix.view.string() + "/"; break;
    // A preview folder that is itself a link serves nothing: it is never followed.
    case 2: scope = fix.view_link; scope_real.reset(); break;
    case 3: scope = fix.nowhere; scope_real.reset(); break;
  }

  const std::string shown = fmt::format("request \"{}\", scope {}", fuzz::printable(request), scope.string());
  const std::optional<std::string> expected = expected_file(scope_real, request);
  const std::optional<fs::path> found = nuvrel::desktop::asset_in_scope(scope, request);
  if (found.has_value() != expected.has_value() || (found && found->string() != *expected)) {
    fuzz::fail(fmt::format("asset_in_scope gave {} where {} was expected for {}",
                           found ? found->string() : "nothing", expected.value_or("nothing"), shown));
  }
  std::string content;
  if (found) {
    // Whatever it names is one of the regular files below the scope, by inode.
    auto it = fix.inside.find(identity(found->string()));
    if (it == fix.inside.end()) fuzz::fail("asset_in_scope named a file outside the scope for " + shown);
    content = it->second;
  }

  const auto answer = nuvrel::desktop::serve_asset(scope, request, range);
  if (answer.body.find("SECRET") != std::string::npos) fuzz::fail("served a file from outside for " + shown);
  const std::string content_range = header(answer, "Content-Range");
  switch (answer.status) {
    case 403:
      if (found) fuzz::fail("refused a file inside the scope for " + shown);
      if (!answer.body.empty() || !content_range.empty()) fuzz::fail("a refusal carries a body for " + shown);
      break;
    case 200:
      if (!found || range) fuzz::fail("a whole file for a refused request or a range for " + shown);
      if (answer.body != content) fuzz::fail("served other bytes than the file's for " + shown);
      break;
    case 206: {
      if (!found || !range) fuzz::fail("a part for a refused request or without a range for " + shown);
      const std::string prefix = "bytes ";
      size_t dash = content_range.find('-');
      size_t slash = content_range.find('/');
      if (!content_range.starts_with(prefix) || dash == std::string::npos || slash == std::string::npos ||
          dash > slash) {
        fuzz::fail("a malformed Content-Range " + content_range + " for " + shown);
      }
      uint64_t first = number(std::string_view(content_range).substr(prefix.size(), dash - prefix.size()), shown);
      uint64_t last = number(std::string_view(content_range).substr(dash + 1, slash - dash - 1), shown);
      uint64_t total = number(std::string_view(content_range).substr(slash + 1), shown);
      if (total != content.size() || first > last || last >= total ||
          answer.body != content.substr(first, last - first + 1)) {
        fuzz::fail("the part does not match its Content-Range " + content_range + " for " + shown);
      }
      break;
    }
    case 416:
      if (!found || !range) fuzz::fail("a range refusal for a refused request or without a range for " + shown);
      if (!answer.body.empty() || content_range != fmt::format("bytes */{}", content.size())) {
        fuzz::fail("a range refusal with a body or a wrong Content-Range for " + shown);
      }
      break;
    default:
      fuzz::fail(fmt::format("status {} for {}", answer.status, shown));
  }
  return 0;
}
