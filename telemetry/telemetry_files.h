// The telemetry thread's files: the installation id (telemetry-id) and the
// queue of undelivered events (telemetry-queue.jsonl). Both describe the
// user's activity, so they are created readable by the user alone, and both
// are read with a bound, so that a damaged or huge file can neither stall
// the start nor exhaust memory.
#ifndef NUVREL_TELEMETRY_TELEMETRY_FILES_H_
#define NUVREL_TELEMETRY_TELEMETRY_FILES_H_

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "telemetry/event.h"

namespace nuvrel::telemetry {

inline constexpr std::string_view kInstallIdFileName = "telemetry-id";
inline constexpr std::string_view kQueueFileName = "telemetry-queue.jsonl";

// The most of a queue file that is read: its last 4 MiB, far more than 500
// events take.
inline constexpr size_t kQueueReadLimit = 4 * 1024 * 1024;
// The most of an id file that is read; a longer file holds no id of ours.
inline constexpr size_t kInstallIdReadLimit = 1024;
// The most of a crash report file that is read; our reports are far smaller.
inline constexpr size_t kCrashReadLimit = 1024 * 1024;
// Events kept from a queue file: the newest valid ones.
inline constexpr size_t kQueueKeep = 500;

// The events of a queue file's text: lines split at line feeds (a carriage
// return before one belongs to the line end), each read by
// parse_event_line; invalid lines are skipped and at most the `keep` newest
// valid ones are kept, in file order.
std::vector<Event> parse_queue_text(std::string_view text, size_t keep = kQueueKeep);

// Reads the queue file: nothing when it is missing, not a regular file,
// unreadable or not UTF-8. Of a file longer than kQueueReadLimit only the
// complete lines of its tail are read.
std::vector<Event> read_queue_file(const std::filesystem::path& path);

// Appends each event as one line, oldest first, creating the file (0600)
// when missing; a line that fails to be written is skipped.
void append_queue_lines(const std::filesystem::path& path, std::span<const Event> events);

// The id in an id file's bytes: white space at both ends removed, at least
// 16 characters, all ASCII hexadecimal digits; returned lower-cased.
std::optional<std::string> parse_install_id(std::string_view bytes);

// The id of `folder`'s id file when it is a regular file holding a valid one
// (the file is left as it is); otherwise a new one of 32 lower-case digits,
// written to a new file in its place (created 0600, with its folder). Write
// failures are ignored.
std::string establish_install_id(const std::filesystem::path& folder);

// At most `limit` bytes of a regular file (the tail when `from_end`), or
// nullopt when it is missing, a link, not a regular file or unreadable.
// Never follows a link, never waits on a pipe. `truncated` tells whether the
// file was longer.
std::optional<std::string> read_bounded(const std::filesystem::path& path, size_t limit, bool from_end,
                                        bool* truncated = nullptr);

// Replaces `path`'s content with `bytes`, creating it readable by the user
// alone; false on failure.
bool write_private_file(const std::filesystem::path& path, std::string_view bytes);

// Removes `path`; failures are ignored.
void remove_file(const std::filesystem::path& path);

}  // namespace nuvrel::telemetry

#endif  // NUVREL_TELEMETRY_TELEMETRY_FILES_H_
