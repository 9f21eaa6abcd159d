/*
 * Keeps the telemetry's small files: bounded reads, private writes, the event queue and the
 * install id. Reads and writes use plain descriptors and refuse a link as the last part of a path.
 * The queue is appended line by line and read back from its tail, so its newest events survive
 * when it grows past the read limit. Failures are not thrown as file errors; they show as an empty
 * result, a false return or a freshly made id.
 */
#include "telemetry/telemetry_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <system_error>

#include "core/base/utf8.h"
#include "platform/unicode_text.h"
#include "telemetry/random_hex.h"

namespace nuvrel::telemetry {
namespace {

constexpr size_t kMinimumIdDigits = 16;
constexpr size_t kNewIdBytes = 16;

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    // A signal before any byte was written is no failure; a partial write just shortens what is
    // left.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

std::optional<std::string> read_bounded(const std::filesystem::path& path, size_t limit, bool from_end,
                                        bool* truncated) {
  // Never through a link: the content of a file elsewhere must not pass for
  // ours (a crash report is uploaded as it stands).
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  // The open descriptor is checked rather than the path, so the file checked is the file read.
  // O_NONBLOCK lets the open return even on a pipe without a writer, which is then refused here.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  auto size = static_cast<size_t>(info.st_size);
  if (truncated != nullptr) *truncated = size > limit;
  // With 100 bytes and a limit of 40, reading starts at offset 60.
  if (from_end && size > limit && ::lseek(fd, static_cast<off_t>(size - limit), SEEK_SET) < 0) {
    ::close(fd);
    return std::nullopt;
  }
  std::string content;
  content.resize(std::min(size, limit));
  size_t filled = 0;
  while (filled < content.size()) {
    ssize_t n = ::read(fd, content.data() + filled, content.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    // The file may have shrunk since fstat; the content is then cut to what was read.
    if (n == 0) break;
    filled += static_cast<size_t>(n);
  }
  ::close(fd);
  content.resize(filled);
  return content;
}

bool write_private_file(const std::filesystem::path& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  // A file left by an older build may be readable by others.
  ::fchmod(fd, 0600);
  bool ok = write_all(fd, bytes);
  // close runs whether or not the write succeeded, and its own result counts because some file
  // systems report a write error only there.
  return ::close(fd) == 0 && ok;
}

void remove_file(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

std::vector<Event> parse_queue_text(std::string_view text, size_t keep) {
  // Newest lines first, so that a long file costs no more than the lines
  // kept.
  std::deque<Event> kept;
  size_t end = text.size();
  while (kept.size() < keep) {
    // Without the test for 0, end - 1 would wrap around and rfind would search the whole text
    // again, so a text starting with a line feed would loop forever.
    size_t start = end == 0 ? std::string_view::npos : text.rfind('\n', end - 1);
    size_t line_start = start == std::string_view::npos ? 0 : start + 1;
    std::string_view line = text.substr(line_start, end - line_start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Lines that do not parse are skipped and do not count towards `keep`. For "a\nb\n" the lines
    // come as "", "b", "a", and push_front restores file order.
    if (auto event = parse_event_line(line)) kept.push_front(std::move(*event));
    if (start == std::string_view::npos) break;
    end = start;
  }
  return {std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end())};
}

std::vector<Event> read_queue_file(const std::filesystem::path& path) {
  bool truncated = false;
  auto text = read_bounded(path, kQueueReadLimit, true, &truncated);
  if (!text) return {};
  std::string_view lines = *text;
  // The first line of a tail is cut: leave it out.
  if (truncated) {
    size_t first_end = lines.find('\n');
    lines = first_end == std::string_view::npos ? std::string_view() : lines.substr(first_end + 1);
  }
  // This check follows the cut because a tail may begin in the middle of a character. One invalid
  // byte in the remaining lines discards them all.
  if (!is_valid_utf8(lines)) return {};
  return parse_queue_text(lines);
}

void append_queue_lines(const std::filesystem::path& path, std::span<const Event> events) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  ::fchmod(fd, 0600);
  // O_APPEND puts each write at the file's current end, and an event goes out together with its
  // line feed.
  for (const Event& event : events) write_all(fd, event_queue_line(event) + "\n");
  ::close(fd);
}

std::optional<std::string> parse_install_id(std::string_view bytes) {
  if (!is_valid_utf8(bytes)) return std::nullopt;
  std::string_view id = platform::trim_unicode_white_space(bytes);
  if (id.size() < kMinimumIdDigits) return std::nullopt;
  std::string lower;
  lower.reserve(id.size());
  for (char c : id) {
    if (!is_hex_digit(c)) return std::nullopt;
    lower += (c >= 'A' && c <= 'F') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return lower;
}

std::string establish_install_id(const std::filesystem::path& folder) {
  std::filesystem::path path = folder / kInstallIdFileName;
  bool truncated = false;
  // A truncated file is refused even if its beginning looks like an id, since only part of the
  // content was seen.
  if (auto bytes = read_bounded(path, kInstallIdReadLimit, false, &truncated); bytes && !truncated) {
    if (auto id = parse_install_id(*bytes)) return *id;
  }
  std::string id = random_hex(kNewIdBytes);
  std::error_code ignored;
  if (!folder.empty()) std::filesystem::create_directories(folder, ignored);
  // Whatever stood there (a link, a pipe, a damaged file) gives way to a
  // file of our own.
  remove_file(path);
  write_private_file(path, id);
  // The id is returned even when it could not be stored; the next call then makes a different one.
  return id;
}

}  // namespace nuvrel::telemetry
