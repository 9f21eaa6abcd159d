// The texts of a crash report, built without allocating so that a signal
// handler can build them: the scrubbing of the user's home folder and name,
// and the report's JSON.
#ifndef NUVREL_TELEMETRY_CRASH_TEXT_H_
#define NUVREL_TELEMETRY_CRASH_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace nuvrel::telemetry {

// Room for a message or a backtrace before scrubbing: far more than the
// 2000 and 8000 bytes a report keeps.
inline constexpr size_t kCrashTextCapacity = 64 * 1024;
// The report's JSON: each kept byte escaped as at most six.
inline constexpr size_t kCrashJsonCapacity = 6 * (2000 + 8000) + 4 * 1024;

// The environment's values the scrubbing replaces; empty when unset.
struct ScrubValues {
  std::string_view user_profile;  // USERPROFILE
  std::string_view home;          // HOME
  std::string_view user_name;     // USERNAME
  std::string_view user;          // USER
};

// Scrubs text[0, length) in place (a replacement is never longer than what
// it replaces) and returns the new length. Home folders shorter than 4
// bytes, names shorter than 3 and values that are not UTF-8 are skipped.
size_t scrub_in_place(char* text, size_t length, const ScrubValues& values);

// Appends to a fixed buffer; once full, it drops the rest and says so.
class FixedSink {
 public:
  FixedSink(char* buffer, size_t capacity) : buffer_(buffer), capacity_(capacity) {}
  void append(std::string_view bytes) {
    if (bytes.size() > capacity_ - size_) {
      overflowed_ = true;
      return;
    }
    for (char c : bytes) buffer_[size_++] = c;
  }
  const char* data() const { return buffer_; }
  size_t size() const { return size_; }
  bool overflowed() const { return overflowed_; }

 private:
  char* buffer_;
  size_t capacity_;
  size_t size_ = 0;
  bool overflowed_ = false;
};

class StringSink {
 public:
  void append(std::string_view bytes) { text_.append(bytes); }
  std::string text() && { return std::move(text_); }

 private:
  std::string text_;
};

// Writes `text` as a JSON string: quotation mark, backslash and control
// characters escaped, other characters as UTF-8, each byte that is not part
// of a well-formed UTF-8 character as U+FFFD.
template <typename Sink>
void write_json_string(Sink& sink, std::string_view text);

// {"message":...,"location":...,"thread":...,"backtrace":...}
template <typename Sink>
void write_crash_json(Sink& sink, std::string_view message, std::string_view location, std::string_view thread,
                      std::string_view backtrace) {
  sink.append("{\"message\":");
  write_json_string(sink, message);
  sink.append(",\"location\":");
  write_json_string(sink, location);
  sink.append(",\"thread\":");
  write_json_string(sink, thread);
  sink.append(",\"backtrace\":");
  write_json_string(sink, backtrace);
  sink.append("}");
}

// The length of the well-formed UTF-8 character at the start of `bytes`
// (no overlongs, surrogates or values beyond U+10FFFF), or 0.
size_t utf8_char_length(std::string_view bytes);

template <typename Sink>
void write_json_string(Sink& sink, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  sink.append("\"");
  size_t i = 0;
  while (i < text.size()) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x80) {
      size_t length = utf8_char_length(text.substr(i));
      if (length == 0) {
        sink.append("\xEF\xBF\xBD");
        ++i;
      } else {
        sink.append(text.substr(i, length));
        i += length;
      }
      continue;
    }
    switch (byte) {
      case '"': sink.append("\\\""); break;
      case '\\': sink.append("\\\\"); break;
      case '\b': sink.append("\\b"); break;
      case '\f': sink.append("\\f"); break;
      case '\n': sink.append("\\n"); break;
      case '\r': sink.append("\\r"); break;
      case '\t': sink.append("\\t"); break;
      default:
        if (byte < 0x20) {
          char escape[] = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 0x0f]};
          sink.append(std::string_view(escape, sizeof escape));
        } else {
          char c = static_cast<char>(byte);
          sink.append(std::string_view(&c, 1));
        }
    }
    ++i;
  }
  sink.append("\"");
}

}  // namespace nuvrel::telemetry

#endif  // NUVREL_TELEMETRY_CRASH_TEXT_H_
