/*
 * Reads and writes ZIP archives with libzip on top of stdio streams. The reader lists the raw
 * entry names once, refuses duplicates, and inflates an entry on request while a running total is
 * held against the package limit. The writer's add() only registers a callback source; finish()
 * calls zip_close, which pulls content through entry_callback and pushes the archive's bytes out
 * through sink_callback. Both callbacks reach the same ZipWriter::State by its address, so that
 * state lives on the heap and must outlive the libzip handle.
 */
#include "core/docx/zip_archive.h"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string_view>
#include <unordered_set>

#include <fmt/format.h>

#include "core/base/utf8.h"

namespace nuvrel {
namespace {

constexpr size_t kStreamBuffer = 8 * 1024;
// An entry's declared size is only a hint for the first allocation: a
// damaged or hostile archive may claim anything.
constexpr size_t kMaxReserve = 64 * 1024 * 1024;

// The message string belongs to `error`, so callers must build the CoreError before they call
// zip_error_fini.
CoreError zip_cause(zip_error_t* error) { return error_from_cause("zip", zip_error_strerror(error)); }

// For libzip calls that hand back a bare code instead of an error object, as zip_fclose does; a
// temporary error object turns the code into text.
CoreError zip_cause_from_code(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  CoreError result = zip_cause(&error);
  zip_error_fini(&error);
  return result;
}

// Opens `path` with an 8 KiB stdio buffer; nullptr and errno on failure.
std::FILE* open_buffered(const std::filesystem::path& path, const char* mode) {
  std::FILE* file = std::fopen(path.c_str(), mode);
  // setvbuf is only allowed before any other operation on the stream, hence its place right after
  // fopen.
  if (file != nullptr && std::setvbuf(file, nullptr, _IOFBF, kStreamBuffer) != 0) {
    // Buffering is a matter of speed only; the default buffer works as well.
    errno = 0;
  }
  return file;
}

}  // namespace

// ---------------------------------------------------------------------------
// Reading

struct ZipReader::Archive {
  // Stays null when zip_open_from_source fails; the destructor then has nothing to discard, and
  // open() frees the source itself.
  zip_t* zip = nullptr;
  // Bytes inflated by every read so far, for the package's limit.
  size_t inflated = 0;
  ~Archive() {
    // Read-only: discarding closes the source stream and writes nothing.
    if (zip != nullptr) zip_discard(zip);
  }
};

ZipReader::ZipReader(std::unique_ptr<Archive> archive, std::vector<std::string> names)
    : archive_(std::move(archive)), names_(std::move(names)) {}
// Defaulted here and not in the header, because unique_ptr needs the complete Archive type to
// destroy it.
ZipReader::ZipReader(ZipReader&&) noexcept = default;
ZipReader& ZipReader::operator=(ZipReader&&) noexcept = default;
ZipReader::~ZipReader() = default;

// Ownership moves along as the steps succeed: the stream passes from this function to the source,
// the source to the zip handle, and the handle sits in `archive`. A failure must release only what
// has not yet been passed on; once the handle exists, the Archive destructor does it all.
std::expected<ZipReader, ZipReader::OpenFailure> ZipReader::open(const std::filesystem::path& path) {
  using Stage = OpenFailure::Stage;
  std::FILE* file = open_buffered(path, "rb");
  if (file == nullptr) return std::unexpected(OpenFailure{Stage::kFile, error_from_errno(errno)});

  zip_error_t error;
  zip_error_init(&error);
  // Serves the failures up to the opening of the archive. The cause is built first, since
  // zip_error_fini releases the text it is made from.
  auto archive_failure = [&error]() {
    OpenFailure failure{Stage::kArchive, zip_cause(&error)};
    zip_error_fini(&error);
    return std::unexpected(std::move(failure));
  };
  // From here on the source owns the stream and closes it when freed.
  zip_source_t* source = zip_source_filep_create(file, 0, -1, &error);
  if (source == nullptr) {
    // No source was created, so the stream still belongs to this function.
    std::fclose(file);
    return archive_failure();
  }
  auto archive = std::make_unique<Archive>();
  archive->zip = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (archive->zip == nullptr) {
    // A failed open leaves the source with the caller; freeing it also closes the stream, so no
    // fclose may follow here.
    zip_source_free(source);
    return archive_failure();
  }
  zip_error_fini(&error);

  const zip_int64_t count = zip_get_num_entries(archive->zip, 0);
  std::vector<std::string> names;
  // The count is signed and can be -1; without the clamp to 0 the cast would ask for an enormous
  // reservation.
  names.reserve(static_cast<size_t>(std::max<zip_int64_t>(count, 0)));
  for (zip_int64_t i = 0; i < count; ++i) {
    // ZIP_FL_ENC_RAW turns off libzip's conversion of names, so they are kept and compared as
    // stored bytes.
    const char* name = zip_get_name(archive->zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    if (name == nullptr) return std::unexpected(OpenFailure{Stage::kArchive, zip_cause(zip_get_error(archive->zip))});
    names.emplace_back(name);
  }
  // Holds views into `names`, which therefore must not change during the check. The comparison is
  // by exact bytes: a second "word/document.xml" makes insert() report false, while
  // "Word/document.xml" counts as another name.
  std::unordered_set<std::string_view> seen;
  seen.reserve(names.size());
  for (const std::string& name : names) {
    if (!seen.insert(name).second) {
      return std::unexpected(OpenFailure{
          Stage::kDuplicateName,
          error_from_cause("zip", fmt::format("two entries of the package are named {}", utf8_lossy(name)))});
    }
  }
  return ZipReader(std::move(archive), std::move(names));
}

// Although const, this adds to the total kept behind archive_, so reads through one reader affect
// each other's remaining allowance and must not run at the same time.
Result<std::string> ZipReader::read(size_t index) const {
  zip_t* zip = archive_->zip;
  zip_stat_t stat;
  zip_stat_init(&stat);
  size_t declared = 0;
  // A missing size is no failure: `declared` stays 0 and the string grows as needed. A declared
  // 200 MiB reserves only 64 MiB, a declared 10 KiB reserves just that.
  if (zip_stat_index(zip, index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) != 0) {
    declared = static_cast<size_t>(std::min<zip_uint64_t>(stat.size, kMaxReserve));
  }
  zip_file_t* entry = zip_fopen_index(zip, index, 0);
  if (entry == nullptr) return std::unexpected(zip_cause(zip_get_error(zip)));

  std::string content;
  content.reserve(declared);
  char chunk[64 * 1024];
  for (;;) {
    const zip_int64_t n = zip_fread(entry, chunk, sizeof chunk);
    if (n < 0) {
      // The error is part of `entry`, so it has to be read before zip_fclose frees it.
      CoreError failure = zip_cause(zip_file_get_error(entry));
      zip_fclose(entry);
      return std::unexpected(std::move(failure));
    }
    if (n == 0) break;
    // Tested before the append, so `content` never grows past the limit. Exactly 268435456 bytes
    // still pass; one more fails.
    if (content.size() + static_cast<size_t>(n) > kMaxEntryBytes) {
      zip_fclose(entry);
      return std::unexpected(error_from_cause(
          "zip", fmt::format("{} inflates to more than {} bytes (256 MiB), the limit for one part of a package",
                             utf8_lossy(names_[index]), kMaxEntryBytes)));
    }
    // Counted chunk by chunk and never taken back, so the bytes of a read that fails later still
    // use up the allowance. Four entries of exactly 256 MiB reach 1 GiB and pass; the next byte
    // from any entry fails.
    archive_->inflated += static_cast<size_t>(n);
    if (archive_->inflated > kMaxPackageBytes) {
      zip_fclose(entry);
      return std::unexpected(error_from_cause(
          "zip", fmt::format("the package inflates to more than {} bytes (1 GiB) by {}, the limit for a whole package",
                             kMaxPackageBytes, utf8_lossy(names_[index]))));
    }
    content.append(chunk, static_cast<size_t>(n));
  }
  // After zip_fclose the entry is gone, so its error can only come from the returned code.
  if (const int code = zip_fclose(entry); code != 0) return std::unexpected(zip_cause_from_code(code));
  return content;
}

// ---------------------------------------------------------------------------
// Writing

struct ZipWriter::State {
  // Owned by this state and not by libzip: the sink's free command leaves it open, and finish() or
  // the destructor closes it.
  std::FILE* file = nullptr;
  zip_t* zip = nullptr;
  // The sink's last error, kept until libzip fetches it with ZIP_SOURCE_ERROR.
  zip_error_t sink_error;
  // Set once libzip has committed a written archive; finish() reads it to tell whether the end
  // record is still to be written.
  bool committed = false;
  // The first failure of a content function: libzip only learns that the
  // entry failed, the caller wants to know why.
  std::optional<CoreError> content_failure;

  State() { zip_error_init(&sink_error); }
  // The order matters: zip_discard may still send commands to the callbacks, which use this state,
  // so the stream and the error object must go after it.
  ~State() {
    if (zip != nullptr) zip_discard(zip);
    if (file != nullptr) std::fclose(file);
    zip_error_fini(&sink_error);
  }
};

namespace {

// The archive's destination: a new archive written straight to the stream,
// with seeks back to complete each local header. There is no previous
// archive to read, so every reading command answers "empty".
zip_int64_t sink_callback(void* user, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto* state = static_cast<ZipWriter::State*>(user);
  // Keeps errno next to libzip's code so that the message can give the system's reason; -1 makes
  // libzip ask for it. It must run right after the failed call, before errno changes.
  auto os_failure = [state](int code) -> zip_int64_t {
    zip_error_set(&state->sink_error, code, errno);
    return -1;
  };
  switch (command) {
    case ZIP_SOURCE_SUPPORTS:
      // The write commands have to be in this set, or libzip would treat the archive as read-only.
      // The list ends with -1.
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                            ZIP_SOURCE_SUPPORTS, ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_COMMIT_WRITE,
                                            ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_WRITE, ZIP_SOURCE_SEEK_WRITE,
                                            ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_REMOVE, -1);
    case ZIP_SOURCE_STAT:
      // "No such file": libzip then starts a new archive.
      zip_error_set(&state->sink_error, ZIP_ER_READ, ENOENT);
      return -1;
    // The stream is open from create() on and there is nothing to read, so these need no work.
    // Rollback undoes nothing: after a failed finish() the file keeps the bytes already written.
    case ZIP_SOURCE_OPEN:
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_READ:
    case ZIP_SOURCE_SEEK:
    case ZIP_SOURCE_TELL:
    case ZIP_SOURCE_BEGIN_WRITE:
    case ZIP_SOURCE_ROLLBACK_WRITE:
    case ZIP_SOURCE_FREE:
      return 0;
    case ZIP_SOURCE_REMOVE:
      // Asked for when the archive has no entries; an empty archive is
      // written by finish() instead, since the file is the caller's.
      return 0;
    case ZIP_SOURCE_WRITE:
      if (std::fwrite(data, 1, length, state->file) != length) return os_failure(ZIP_ER_WRITE);
      return static_cast<zip_int64_t>(length);
    case ZIP_SOURCE_SEEK_WRITE: {
      // The macro yields null and sets the error when `length` is too small for the argument
      // struct.
      auto* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, length, &state->sink_error);
      if (args == nullptr) return -1;
      if (fseeko(state->file, args->offset, args->whence) != 0) return os_failure(ZIP_ER_SEEK);
      return 0;
    }
    case ZIP_SOURCE_TELL_WRITE: {
      const off_t offset = ftello(state->file);
      if (offset < 0) return os_failure(ZIP_ER_TELL);
      return offset;
    }
    case ZIP_SOURCE_COMMIT_WRITE:
      // Flushing here brings out a late write error, such as a full disk, while libzip can still
      // report the commit as failed.
      if (std::fflush(state->file) != 0) return os_failure(ZIP_ER_WRITE);
      state->committed = true;
      return 0;
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&state->sink_error, data, length);
    default:
      zip_error_set(&state->sink_error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

// One entry's content, made when libzip first asks about the entry and
// released as soon as it has been read, so entries live one at a time.
struct EntrySource {
  // Borrowed from the ZipWriter, which must stay alive as long as libzip may call back.
  ZipWriter::State* state;
  ZipWriter::Content make;
  std::string content;
  // `made` means the content is in memory and is cleared on close; `sized` stays set, so a later
  // size query does not run `make` again.
  bool made = false;
  bool sized = false;
  uint64_t size = 0;
  size_t position = 0;
  zip_error_t error;

  // Does nothing while the content is in memory. After a close it runs `make` anew, so a content
  // function has to bear being called more than once.
  bool ensure_made() {
    if (made) return true;
    Result<std::string> result = [this]() -> Result<std::string> {
      // An exception must not unwind through libzip's C frames, so it becomes an ordinary error
      // here.
      try {
        return make();
      } catch (const std::exception& e) {
        return std::unexpected(error_from_message(e.what()));
      }
    }();
    if (!result) {
      // Only the first error is kept, for finish() to return; libzip itself just sees
      // ZIP_ER_CANCELLED.
      if (!state->content_failure) state->content_failure = std::move(result.error());
      zip_error_set(&error, ZIP_ER_CANCELLED, 0);
      return false;
    }
    content = std::move(*result);
    size = content.size();
    made = sized = true;
    return true;
  }
};

zip_int64_t entry_callback(void* user, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto* entry = static_cast<EntrySource*>(user);
  switch (command) {
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SUPPORTS, -1);
    case ZIP_SOURCE_STAT: {
      auto* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &entry->error);
      if (stat == nullptr) return -1;
      // After the entry has been written the size is still known, though the
      // content is gone.
      if (!entry->sized && !entry->ensure_made()) return -1;
      zip_stat_init(stat);
      stat->valid |= ZIP_STAT_SIZE;
      stat->size = entry->size;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_OPEN:
      if (!entry->ensure_made()) return -1;
      entry->position = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      // With 10000 bytes of content and a length of 8192, successive calls return 8192, 1808 and
      // then 0, which libzip takes as the end.
      const size_t n = std::min<size_t>(length, entry->content.size() - entry->position);
      std::memcpy(data, entry->content.data() + entry->position, n);
      entry->position += n;
      return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE:
      // Swapping with an empty temporary gives the buffer back, whereas clear() could keep its
      // capacity.
      std::string().swap(entry->content);
      entry->made = false;
      return 0;
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&entry->error, data, length);
    // The entry deletes itself on this command, so nothing may touch it afterwards.
    case ZIP_SOURCE_FREE:
      zip_error_fini(&entry->error);
      delete entry;
      return 0;
    default:
      zip_error_set(&entry->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

}  // namespace

ZipWriter::ZipWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}
// A move passes on only the pointer; the State stays where it is, so the addresses given to libzip
// remain good.
ZipWriter::ZipWriter(ZipWriter&&) noexcept = default;
ZipWriter& ZipWriter::operator=(ZipWriter&&) noexcept = default;
ZipWriter::~ZipWriter() = default;

Result<ZipWriter> ZipWriter::create(const std::filesystem::path& path) {
  auto state = std::make_unique<State>();
  state->file = open_buffered(path, "wb");
  if (state->file == nullptr) return std::unexpected(error_from_errno(errno));

  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* sink = zip_source_function_create(sink_callback, state.get(), &error);
  if (sink != nullptr) state->zip = zip_open_from_source(sink, ZIP_CREATE | ZIP_TRUNCATE, &error);
  // Covers both a sink that could not be created and an archive that could not be opened. Freeing
  // the sink leaves the stream alone; `state` closes it on return.
  if (state->zip == nullptr) {
    if (sink != nullptr) zip_source_free(sink);
    CoreError failure = zip_cause(&error);
    zip_error_fini(&error);
    return std::unexpected(std::move(failure));
  }
  zip_error_fini(&error);
  return ZipWriter(std::move(state));
}

// `content` is only stored here, so whatever it captures must stay valid until finish() is done.
Result<void> ZipWriter::add(const std::string& name, Content content) {
  auto* entry = new EntrySource{state_.get(), std::move(content), {}, false, false, 0, 0, {}};
  zip_error_init(&entry->error);
  zip_source_t* source = zip_source_function(state_->zip, entry_callback, entry);
  if (source == nullptr) {
    // Without a source no free command will ever arrive, so the entry is deleted by hand.
    zip_error_fini(&entry->error);
    delete entry;
    return std::unexpected(zip_cause(zip_get_error(state_->zip)));
  }
  // Names keep their bytes; libzip marks them UTF-8 when they are.
  const zip_int64_t index = zip_file_add(state_->zip, name.c_str(), source, ZIP_FL_ENC_GUESS);
  // A name already in the archive fails here too, since overwriting is not asked for.
  // zip_source_free triggers ZIP_SOURCE_FREE, which deletes `entry`; deleting it here as well
  // would free it twice.
  if (index < 0) {
    zip_source_free(source);
    return std::unexpected(zip_cause(zip_get_error(state_->zip)));
  }
  if (zip_set_file_compression(state_->zip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 6) != 0) {
    return std::unexpected(zip_cause(zip_get_error(state_->zip)));
  }
  return {};
}

Result<void> ZipWriter::finish() {
  State& state = *state_;
  // All the writing happens inside this call. When it fails the handle stays open and state.zip
  // stays set, which leaves the discarding to the destructor.
  if (zip_close(state.zip) != 0) {
    CoreError failure = state.content_failure ? std::move(*state.content_failure) : zip_cause(zip_get_error(state.zip));
    return std::unexpected(std::move(failure));
  }
  // zip_close has freed the handle; a stale pointer would make the destructor discard it again.
  state.zip = nullptr;
  if (!state.committed) {
    // No entries: libzip writes nothing at all, but an empty archive is
    // still an archive (its end record alone).
    static constexpr unsigned char kEndRecord[22] = {'P', 'K', 5, 6};
    // The 18 bytes not spelled out are zero-initialised. An error here leaves the stream for the
    // destructor to close.
    if (std::fwrite(kEndRecord, 1, sizeof kEndRecord, state.file) != sizeof kEndRecord) {
      return std::unexpected(error_from_errno(errno));
    }
  }
  // fclose writes out what is still buffered, so its result counts. The pointer is cleared before
  // the check because the stream is gone even when fclose fails.
  const int closed = std::fclose(state.file);
  state.file = nullptr;
  if (closed != 0) return std::unexpected(error_from_errno(errno));
  return {};
}

}  // namespace nuvrel
