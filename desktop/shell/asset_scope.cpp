#include "desktop/shell/asset_scope.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <system_error>

#include <fmt/format.h>

#include "desktop/shell/url_text.h"

namespace nuvrel::desktop {
namespace fs = std::filesystem;
namespace {

// A page picture takes a few MB; a file far larger was not written by the
// program and is not read whole into memory.
constexpr uint64_t kMaxAssetBytes = uint64_t{256} << 20;

SchemeResponse forbidden() {
  SchemeResponse response;
  response.status = 403;
  response.mime = "text/plain";
  return response;
}

std::string_view mime_of(const fs::path& path) {
  std::string ext = path.extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
  if (ext == ".png") return "image/png";
  return "application/octet-stream";
}

bool read_whole(int fd, size_t size, std::string& out) {
  out.resize(size);
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::pread(fd, out.data() + done, size - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

struct ByteRange {
  uint64_t first;
  uint64_t last;  // inclusive
};

bool parse_number(std::string_view text, uint64_t& value) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// One range of "bytes=a-b", "bytes=a-" or "bytes=-n"; nullopt for anything
// else or a range that misses the file.
std::optional<ByteRange> parse_range(std::string_view header, uint64_t size) {
  constexpr std::string_view kUnit = "bytes=";
  if (!header.starts_with(kUnit)) return std::nullopt;
  header.remove_prefix(kUnit.size());
  size_t dash = header.find('-');
  if (dash == std::string_view::npos || header.find(',') != std::string_view::npos) return std::nullopt;
  std::string_view from = header.substr(0, dash);
  std::string_view to = header.substr(dash + 1);
  uint64_t a = 0;
  uint64_t b = 0;
  if (from.empty()) {
    if (!parse_number(to, b) || b == 0 || size == 0) return std::nullopt;
    return ByteRange{b >= size ? 0 : size - b, size - 1};
  }
  if (!parse_number(from, a) || a >= size) return std::nullopt;
  if (to.empty()) return ByteRange{a, size - 1};
  if (!parse_number(to, b) || b < a) return std::nullopt;
  return ByteRange{a, std::min(b, size - 1)};
}

// The scope as a canonical path, when it is a real folder of this user: a
// link put in its place would widen the scope to wherever it points.
std::optional<fs::path> real_scope(const fs::path& scope_dir) {
  struct stat st {};
  if (::lstat(scope_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return std::nullopt;
  std::error_code ec;
  fs::path scope = fs::canonical(scope_dir, ec);
  if (ec) return std::nullopt;
  return scope;
}

// Inside means below the folder, never the folder itself.
bool below(const fs::path& scope, const fs::path& file) {
  auto [scope_end, file_at] = std::mismatch(scope.begin(), scope.end(), file.begin(), file.end());
  return scope_end == scope.end() && file_at != file.end();
}

// Where the open descriptor's file lies now, as the kernel names it.
std::optional<fs::path> opened_path(int fd) {
  std::error_code ec;
  fs::path path = fs::read_symlink(fs::path("/proc/self/fd") / std::to_string(fd), ec);
  if (ec || !path.is_absolute()) return std::nullopt;
  return path;
}

}  // namespace

std::optional<fs::path> asset_in_scope(const fs::path& scope_dir, std::string_view request_path) {
  if (request_path.starts_with('/')) request_path.remove_prefix(1);
  // Decoded once: "%252e%252e" stays the literal name "%2e%2e".
  std::string decoded = percent_decode(request_path);
  if (decoded.empty() || decoded.find('\0') != std::string::npos) return std::nullopt;
  fs::path requested(decoded);
  if (!requested.is_absolute()) return std::nullopt;
  for (const auto& part : requested) {
    if (part == "..") return std::nullopt;
  }
  auto scope = real_scope(scope_dir);
  if (!scope) return std::nullopt;
  std::error_code ec;
  fs::path file = fs::canonical(requested, ec);
  if (ec || !below(*scope, file)) return std::nullopt;
  if (!fs::is_regular_file(file, ec)) return std::nullopt;
  return file;
}

SchemeResponse serve_asset(const fs::path& scope_dir, std::string_view request_path,
                           std::optional<std::string_view> range) {
  auto file = asset_in_scope(scope_dir, request_path);
  if (!file) return forbidden();
  return serve_asset_file(scope_dir, *file, range);
}

SchemeResponse serve_asset_file(const fs::path& scope_dir, const fs::path& file,
                                std::optional<std::string_view> range) {
  // Whatever was checked before may have been swapped since: a FIFO must not
  // hold the window in open(), and what counts is the file actually opened.
  int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return forbidden();
  struct stat st {};
  auto scope = real_scope(scope_dir);
  auto opened = opened_path(fd);
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > kMaxAssetBytes ||
      !scope || !opened || !below(*scope, *opened)) {
    ::close(fd);
    return forbidden();
  }
  uint64_t size = static_cast<uint64_t>(st.st_size);
  SchemeResponse response;
  response.mime = std::string(mime_of(file));
  response.headers.emplace_back("Accept-Ranges", "bytes");
  std::string whole;
  bool ok = read_whole(fd, size, whole);
  ::close(fd);
  if (!ok) return forbidden();
  if (!range) {
    response.body = std::move(whole);
    return response;
  }
  auto wanted = parse_range(*range, size);
  if (!wanted) {
    response.status = 416;
    response.headers.emplace_back("Content-Range", fmt::format("bytes */{}", size));
    return response;
  }
  response.status = 206;
  response.body = whole.substr(wanted->first, wanted->last - wanted->first + 1);
  response.headers.emplace_back("Content-Range", fmt::format("bytes {}-{}/{}", wanted->first, wanted->last, size));
  return response;
}

}  // namespace nuvrel::desktop
