// What the fuzz targets share: a scratch folder of the process, files made
// from an input, and the development models and fixed documents.
#ifndef NUVREL_FUZZ_FUZZ_SUPPORT_H_
#define NUVREL_FUZZ_FUZZ_SUPPORT_H_

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace nuvrel::fuzz {

inline const std::filesystem::path kSourceDir = NUVREL_SOURCE_DIR;
inline const std::filesystem::path kDevModels = kSourceDir / "spike" / "models" / "nuvrel";
// Made by make_corpus.sh before any target runs.
inline const std::filesystem::path kFixtures = NUVREL_FUZZ_FIXTURES;

// A folder of this process under /tmp, removed when it exits.
inline const std::filesystem::path& scratch() {
  static const std::filesystem::path folder = [] {
    char pattern[] = "/tmp/nuvrel-fuzz-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    if (made == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    std::filesystem::path path = made;
    static std::filesystem::path to_remove = path;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(to_remove, ec);
    });
    return path;
  }();
  return folder;
}

inline std::string_view as_text(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Writes `bytes` as the whole file `name` in the scratch folder.
inline std::filesystem::path write_scratch_file(const std::string& name, std::string_view bytes) {
  std::filesystem::path path = scratch() / name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::perror("writing a fuzz input");
    std::abort();
  }
  return path;
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// `text` as a message can show it: bytes outside printable ASCII as \xNN,
// cut after 300 characters.
inline std::string printable(std::string_view text) {
  std::string out;
  for (unsigned char c : text.substr(0, 300)) {
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      out += escaped;
    }
  }
  if (text.size() > 300) out += "... (" + std::to_string(text.size()) + " bytes)";
  return out;
}

// Stops the run with a message: a broken promise of the code under test, which
// libFuzzer records as a crash with its input.
[[noreturn]] inline void fail(const std::string& what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

// Takes little-endian unsigned values off the front of an input.
class InputReader {
 public:
  InputReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool empty() const { return size_ == 0; }
  size_t left() const { return size_; }

  uint64_t take(size_t bytes) {
    uint64_t value = 0;
    for (size_t i = 0; i < bytes && size_ > 0; ++i, ++data_, --size_) value |= uint64_t{*data_} << (8 * i);
    return value;
  }

  std::string_view rest() const { return as_text(data_, size_); }

 private:
  const uint8_t* data_;
  size_t size_;
};

// `text` with every %XX escape decoded, worked out apart from the code under
// test so a target can check that code's own decoding; a '%' without two hex
// digits after it stays as it is.
inline std::string percent_decoded(std::string_view text) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace nuvrel::fuzz

#endif  // NUVREL_FUZZ_FUZZ_SUPPORT_H_
