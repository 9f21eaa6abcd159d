#include "desktop/services/model_download.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <exception>

#include "desktop/services/file_text.h"

namespace nuvrel::desktop {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kProgressInterval = std::chrono::milliseconds(200);

void emit_model_progress(EventSink& events, uint64_t received, uint64_t total) {
  nlohmann::ordered_json payload;
  payload["received"] = received;
  payload["total"] = total;
  events.emit_json_event("model:progress", payload);
}

// The first byte position of a Content-Range value ("bytes 1000-1999/2000").
std::optional<uint64_t> content_range_start(std::string_view value) {
  if (!value.starts_with("bytes ")) return std::nullopt;
  value.remove_prefix(6);
  uint64_t start = 0;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), start);
  if (ec != std::errc() || end == value.data() + value.size() || *end != '-') return std::nullopt;
  return start;
}

// The length of the partial file. Anything at its name that is not a
// regular file of ours (a link, a pipe) is removed, never followed.
uint64_t part_length(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return 0;
  if (S_ISREG(info.st_mode)) return static_cast<uint64_t>(info.st_size);
  ::unlink(path.c_str());
  return 0;
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    if (c != prefix[i]) return false;
  }
  return true;
}

std::optional<uint64_t> decimal(std::string_view text) {
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Why an answer that is not an error cannot be (a piece of) the file of
// `size` bytes when `existing` bytes were asked to be skipped; nullopt when
// it can. Only such answers are written, so a part on disk always comes
// from the file itself: a short web page kept as a part would otherwise be
// resumed into a file of the right length that no engine can load.
std::optional<std::string> not_the_file(const HttpHead& head, uint64_t existing, uint64_t size) {
  if (head.status != 200 && !(head.status == 206 && existing > 0)) {
    return fmt::format("the server answered {} instead of the file", head.status);
  }
  if (starts_with_ignoring_case(head.header("Content-Type").value_or(""), "text/html")) {
    return std::string("the server answered a web page instead of the file");
  }
  if (head.status == 200) {
    auto length = head.header("Content-Length").and_then(decimal);
    if (length && *length != size) {
      return fmt::format("the server's answer has {} bytes, the file {}", *length, size);
    }
  } else if (auto range = head.header("Content-Range")) {
    auto slash = range->rfind('/');
    auto total = slash == std::string::npos ? std::nullopt : decimal(std::string_view(*range).substr(slash + 1));
    if (total && *total != size) {
      return fmt::format("the server's answer is part of {} bytes, the file {}", *total, size);
    }
  }
  return std::nullopt;
}

class FileFetch {
 public:
  FileFetch(const ModelDownloadServices& services, HttpClient& client, const std::atomic<bool>& cancel,
            const std::filesystem::path& folder, const ModelFile& file, uint64_t received, uint64_t total)
      : services_(services), client_(client), cancel_(cancel), file_(file), received_(received), total_(total),
        name_(file.name), final_path_(folder / name_), part_path_(folder / (name_ + std::string(kPartSuffix))) {}

  ~FileFetch() { close_part(); }

  Result<void> run() {
    uint64_t existing = part_length(part_path_);
    if (existing >= file_.size) {
      ::unlink(part_path_.c_str());
      existing = 0;
    }
    auto fetched = fetch(existing);
    if (!fetched && restart_) {
      // The server answered a range other than the one asked for: what it
      // sent cannot be appended, so the file starts again from byte 0.
      ::unlink(part_path_.c_str());
      fetched = fetch(0);
    }
    if (!fetched) return fetched;
    if (std::rename(part_path_.c_str(), final_path_.c_str()) != 0) {
      return std::unexpected(error_from_errno(errno));
    }
    return {};
  }

 private:
  Result<void> fetch(uint64_t existing) {
    restart_ = false;
    count_ = 0;
    fd_was_opened_ = false;
    std::string url = services_.options.base_url + "/" + name_;
    std::vector<std::string> headers;
    if (existing > 0) headers.push_back(fmt::format("Range: bytes={}-", existing));

    int failed_errno = 0;
    std::optional<long> failed_status;
    std::optional<std::string> refused;
    bool overflow = false;

    auto on_head = [&](const HttpHead& head) {
      if (head.status >= 400 && head.status <= 599) {
        failed_status = head.status;
        return false;
      }
      if ((refused = not_the_file(head, existing, file_.size))) return false;
      bool append = existing > 0 && head.status == 206;
      if (append) {
        auto start = head.header("Content-Range").and_then(content_range_start);
        if (start != existing) {
          restart_ = true;
          return false;
        }
      }
      // Never through a link, never blocking on a pipe: the part is ours
      // alone, whatever has been put at its name since it was looked at.
      fd_ = ::open(part_path_.c_str(),
                   O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (append ? O_APPEND : O_TRUNC), 0644);
      if (fd_ < 0) {
        failed_errno = errno;
        return false;
      }
      struct stat info {};
      if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
        failed_errno = EINVAL;
        return false;
      }
      count_ = append ? existing : 0;
      last_progress_ = Clock::now();
      return true;
    };

    auto on_body = [&](std::string_view chunk) {
      if (count_ + chunk.size() > file_.size) {
        overflow = true;
        return false;
      }
      while (!chunk.empty()) {
        ssize_t n = ::write(fd_, chunk.data(), chunk.size());
        if (n < 0) {
          if (errno == EINTR) continue;
          failed_errno = errno;
          return false;
        }
        chunk.remove_prefix(static_cast<size_t>(n));
        count_ += static_cast<uint64_t>(n);
      }
      if (Clock::now() - last_progress_ >= kProgressInterval) {
        emit_model_progress(*services_.events, received_ + count_, total_);
        last_progress_ = Clock::now();
      }
      return true;
    };

    auto answer = client_.get(url, headers, on_head, on_body, &cancel_);
    bool closed = close_part();

    if (failed_status) return fail("downloading {}: {}", name_, http_status_error_text(*failed_status, url));
    if (refused) return fail("downloading {}: {}", name_, *refused);
    if (failed_errno != 0) return std::unexpected(error_from_errno(failed_errno));
    if (restart_) return fail("restarting {}", name_);
    if (overflow) {
      // The bytes belong to some other file; resuming from them would only
      // build a wrong one.
      ::unlink(part_path_.c_str());
      return fail("{}: got more than {} bytes, expected {} — will start again on retry", name_, file_.size,
                  file_.size);
    }
    if (!answer) {
      const auto& failure = answer.error();
      switch (failure.stage) {
        case HttpFailure::Stage::kCancelled:
          // A flag set after the last byte arrived no longer stops the file.
          if (!(fd_was_opened_ && count_ == file_.size)) return fail("download cancelled");
          break;
        case HttpFailure::Stage::kRequest:
          return fail("downloading {}: {}", name_, failure.text);
        case HttpFailure::Stage::kBody:
          if (cancel_.load()) return fail("download cancelled");
          return fail("{} interrupted: {}", name_, failure.text);
        case HttpFailure::Stage::kStopped:
          return fail("downloading {}: {}", name_, failure.text);
      }
    }
    if (!closed) return std::unexpected(error_from_errno(close_errno_));
    if (count_ != file_.size) {
      return fail("{}: got {} bytes, expected {} — will resume on retry", name_, count_, file_.size);
    }
    return {};
  }

  // Closes the partial file if open; false when closing reported a failure.
  bool close_part() {
    if (fd_ < 0) return true;
    fd_was_opened_ = true;
    int result = ::close(fd_);
    fd_ = -1;
    if (result != 0) close_errno_ = errno;
    return result == 0;
  }

  const ModelDownloadServices& services_;
  HttpClient& client_;
  const std::atomic<bool>& cancel_;
  const ModelFile& file_;
  uint64_t received_;
  uint64_t total_;
  std::string name_;
  std::filesystem::path final_path_;
  std::filesystem::path part_path_;
  int fd_ = -1;
  bool fd_was_opened_ = false;
  int close_errno_ = 0;
  bool restart_ = false;
  uint64_t count_ = 0;
  Clock::time_point last_progress_;
};

// Steps up to the last file; the slot and the closing events are the
// caller's.
Result<void> download_files(const ModelDownloadServices& services, const std::atomic<bool>& cancel) {
  auto folder = app_model_folder();
  if (!folder) return std::unexpected(std::move(folder.error()));
  if (auto made = create_folder(*folder); !made) return made;

  const auto& files = services.options.files;
  uint64_t total = total_size(files);
  uint64_t received = 0;
  for (const auto& file : files) {
    if (model_file_present(*folder, file.name, file.size)) received += file.size;
  }

  HttpClient client(services.options.http);
  for (const auto& file : files) {
    if (model_file_present(*folder, file.name, file.size)) continue;
    FileFetch fetch(services, client, cancel, *folder, file, received, total);
    if (auto done = fetch.run(); !done) return done;
    received += file.size;
  }
  emit_model_progress(*services.events, total, total);
  return {};
}

}  // namespace

void model_download_task(const ModelDownloadServices& services, const CancelFlag& cancel) {
  Result<void> outcome;
  try {
    outcome = download_files(services, *cancel);
  } catch (const std::exception& e) {
    outcome = fail("{}", e.what());
  }
  services.slot->empty();
  if (outcome) {
    if (services.send_reload) services.send_reload(model_folder());
    services.events->emit_json_event("model:done", nlohmann::ordered_json::object());
  } else {
    nlohmann::ordered_json payload;
    payload["message"] = error_text(outcome.error());
    services.events->emit_json_event("model:error", payload);
  }
}

Result<void> download_model(std::shared_ptr<const ModelDownloadServices> services, TaskGroup& tasks) {
  CancelFlag flag = services->slot->fill_if_empty();
  if (!flag) return fail("a download is already in progress");
  if (services->record_usage_event) services->record_usage_event();
  auto started = tasks.start([services, flag](const std::atomic<bool>&) { model_download_task(*services, flag); });
  if (!started) services->slot->empty();
  return started;
}

void cancel_download(CancelSlot& slot) { slot.cancel(); }

}  // namespace nuvrel::desktop
