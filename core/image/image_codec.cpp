/*
 * Turns PNG and JPEG files into 8-bit RGB rasters and rasters back into encoded bytes. Each
 * decoder works in two steps: it reads the header, checks the claimed size against the memory
 * limit, and only then allocates and reads rows. Reader and writer structs own the library state
 * and release it on every return path. Errors jump out of the library into the nearest setjmp,
 * whose function returns false, and the caller turns the saved message into a CoreError. JPEG
 * pictures also pass through apply_orientation as their last step.
 */
#include "core/image/image_codec.h"

#include <png.h>
// jpeglib.h needs size_t and FILE declared before it.
#include <cstdio>
#include <jpeglib.h>

#include <cerrno>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/base/file_extension.h"
#include "core/image/exif_orientation.h"
#include "platform/huge_pages.h"

// libpng and libjpeg report failures by longjmp. Every function below that
// calls setjmp keeps only trivially destructible locals alive across the
// library calls, and buffers are owned by the caller, so no destructor is
// ever skipped.

namespace nuvrel {
namespace {

constexpr const char* kMemoryLimit = "Memory limit exceeded";

// unique_ptr calls the deleter only for a non-null pointer, so a failed fopen never reaches
// fclose.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

CoreError codec_error(const char* source, const char* message) { return error_from_cause(source, message); }

// Divides the limit instead of multiplying by the pixel size, so the last factor cannot overflow
// either. At 8 bytes a pixel the limit is 67108864 pixels: 8192 x 8192 just passes, one more row
// fails. The zero test guards the division.
bool above_limit(uint64_t width, uint64_t height, uint64_t bytes_per_pixel) {
  // Each factor fits in 32 bits, so the product of the first two cannot overflow.
  const uint64_t pixels = width * height;
  return bytes_per_pixel != 0 && pixels > kMaxDecodedImageBytes / bytes_per_pixel;
}

// ---- PNG decoding ----

struct PngReader {
  // libpng keeps a pointer to this object for error reports, so it must stay at one address while
  // png lives. The destructor also copes with creation that failed halfway, because libpng accepts
  // null pointers there.
  png_structp png = nullptr;
  png_infop info = nullptr;
  char message[200] = "";
  ~PngReader() { png_destroy_read_struct(&png, &info, nullptr); }
};

// Must not return to libpng, which treats a returning error handler as fatal. The text is copied
// into the reader's fixed buffer before the jump, so reporting an error needs no allocation.
void png_fail(png_structp png, png_const_charp message) {
  auto* reader = static_cast<PngReader*>(png_get_error_ptr(png));
  std::snprintf(reader->message, sizeof reader->message, "%s", message);
  png_longjmp(png, 1);
}

// Without a handler of its own, libpng would print warnings to stderr.
void png_ignore_warning(png_structp, png_const_charp) {}

struct PngLayout {
  uint32_t width = 0, height = 0;
  uint32_t channels = 0;   // after expansion of palettes and low bit depths
  uint32_t bit_depth = 0;  // 8 or 16
  size_t row_bytes = 0;
  uint64_t stored_pixel_bytes = 0;
};

bool png_read_layout(PngReader& r, std::FILE* file, PngLayout* out) {
  // A jump target is valid only while the function that set it is running, so each helper that
  // calls into libpng sets its own and none may rely on an earlier one.
  if (setjmp(png_jmpbuf(r.png))) return false;
  png_init_io(r.png, file);
  // Width and height have no limit of their own; the memory limit decides.
  png_set_user_limits(r.png, 0x7fffffff, 0x7fffffff);
  png_read_info(r.png, r.info);
  const int color = png_get_color_type(r.png, r.info);
  const int depth = png_get_bit_depth(r.png, r.info);
  const bool has_trns = png_get_valid(r.png, r.info, PNG_INFO_tRNS) != 0;
  // The stored format counts a transparency chunk as an alpha channel.
  uint32_t stored_channels = 0;
  // Counts channels as the picture would be held with its alpha, and palettes as expanded colour.
  // A 16-bit RGBA file gives 4 x 2 = 8 bytes a pixel, while 1-bit grey still counts as a whole
  // byte.
  switch (color) {
    case PNG_COLOR_TYPE_GRAY: stored_channels = has_trns ? 2 : 1; break;
    case PNG_COLOR_TYPE_GRAY_ALPHA: stored_channels = 2; break;
    case PNG_COLOR_TYPE_PALETTE:
    case PNG_COLOR_TYPE_RGB: stored_channels = has_trns ? 4 : 3; break;
    default: stored_channels = 4; break;
  }
  out->width = png_get_image_width(r.png, r.info);
  out->height = png_get_image_height(r.png, r.info);
  out->stored_pixel_bytes = uint64_t{stored_channels} * (depth == 16 ? 2 : 1);
  if (color == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(r.png);
  if (color == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(r.png);
  // The transparency chunk is left unexpanded: alpha is dropped anyway.
  png_set_interlace_handling(r.png);
  // Applies the transformations requested above to the info struct. Channels, depth and row size
  // must be read after this call: 1-bit grey, for example, is reported as 8-bit from here on, and
  // the row buffer is sized by it.
  png_read_update_info(r.png, r.info);
  out->channels = png_get_channels(r.png, r.info);
  out->bit_depth = png_get_bit_depth(r.png, r.info);
  out->row_bytes = png_get_rowbytes(r.png, r.info);
  return true;
}

bool png_read_rows(PngReader& r, png_bytepp rows) {
  if (setjmp(png_jmpbuf(r.png))) return false;
  // Takes pointers to all rows at once because an interlaced file is filled in over several passes
  // that return to the same rows.
  png_read_image(r.png, rows);
  return true;
}

Result<RgbRaster> decode_png(std::FILE* file) {
  PngReader r;
  r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, png_fail, png_ignore_warning);
  if (r.png == nullptr) return std::unexpected(codec_error("png", "out of memory"));
  r.info = png_create_info_struct(r.png);
  if (r.info == nullptr) return std::unexpected(codec_error("png", "out of memory"));

  PngLayout layout;
  if (!png_read_layout(r, file, &layout)) return std::unexpected(codec_error("png", r.message));
  // Checked before any pixel memory is requested, since a tiny file can claim enormous dimensions
  // in its header.
  if (above_limit(layout.width, layout.height, layout.stored_pixel_bytes)) {
    return std::unexpected(codec_error("png", kMemoryLimit));
  }
  std::vector<uint8_t> data;
  platform::resize_with_huge_pages(data, layout.row_bytes * layout.height);
  std::vector<png_bytep> rows(layout.height);
  // The pointers lead into `data`, so the vector must not be resized or moved from while rows are
  // still read through them.
  for (uint32_t y = 0; y < layout.height; ++y) rows[y] = &data[y * layout.row_bytes];
  if (!png_read_rows(r, rows.data())) return std::unexpected(codec_error("png", r.message));

  RgbRaster raster{layout.width, layout.height, {}};
  // Packed 8-bit RGB needs no conversion, so the buffer is handed over instead of copied.
  // Everything else goes through the loop below.
  if (layout.channels == 3 && layout.bit_depth == 8 && layout.row_bytes == size_t{layout.width} * 3) {
    raster.pixels = std::move(data);  // already what a raster holds
    return raster;
  }
  platform::resize_with_huge_pages(raster.pixels, size_t{layout.width} * layout.height * 3);
  const size_t sample_bytes = layout.bit_depth == 16 ? 2 : 1;
  // The step between source pixels includes alpha, so it is skipped without being looked at:
  // 16-bit RGBA advances 8 bytes for each 3 written.
  const size_t pixel_bytes = layout.channels * sample_bytes;
  uint8_t* out = raster.pixels.data();
  for (uint32_t y = 0; y < layout.height; ++y) {
    const uint8_t* p = rows[y];
    for (uint32_t x = 0; x < layout.width; ++x, p += pixel_bytes, out += 3) {
      for (size_t c = 0; c < 3; ++c) {
        // Grey (with or without alpha) fills all three channels; alpha is never read.
        const size_t sample = layout.channels <= 2 ? 0 : c;
        if (sample_bytes == 1) {
          out[c] = p[sample];
        } else {
          // PNG stores 16-bit samples with the high byte first.
          const uint32_t v = (uint32_t{p[sample * 2]} << 8) | p[sample * 2 + 1];
          // The full value 65535 becomes 65663 / 257 = 255, so white stays white and the cast
          // never truncates.
          out[c] = static_cast<uint8_t>((v + 128) / 257);  // v * 255 / 65535, rounded
        }
      }
    }
  }
  return raster;
}

// ---- JPEG decoding and encoding ----

struct JpegErrors {
  // Has to stay the first member: jpeg_fail gets only a pointer to the manager and casts it back
  // to the whole struct.
  jpeg_error_mgr mgr;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// libjpeg expects error_exit never to return. The message is formatted before the jump, while the
// error's parameters are still at hand in the manager.
void jpeg_fail(j_common_ptr cinfo) {
  auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, errors->message);
  std::longjmp(errors->jump, 1);
}

// Warnings (such as a file that ends early) leave a usable picture.
void jpeg_ignore_message(j_common_ptr, int) {}

// jpeg_std_error fills in every handler, so the two replacements have to come after it. Without
// them, libjpeg would end the process on an error and print its messages to stderr.
void jpeg_init_errors(JpegErrors& errors) {
  jpeg_std_error(&errors.mgr);
  errors.mgr.error_exit = jpeg_fail;
  errors.mgr.emit_message = jpeg_ignore_message;
  errors.message[0] = '\0';
}

// cinfo holds indeterminate values until jpeg_create_decompress returns, and `created` keeps the
// destructor from destroying it before that. cinfo.err points into this same object, so a reader
// must not be copied or moved.
struct JpegReader {
  jpeg_decompress_struct cinfo;
  JpegErrors errors;
  bool created = false;
  ~JpegReader() {
    if (created) jpeg_destroy_decompress(&cinfo);
  }
};

bool jpeg_read_layout(JpegReader& r, std::FILE* file) {
  if (setjmp(r.errors.jump)) return false;
  jpeg_create_decompress(&r.cinfo);
  r.created = true;
  jpeg_stdio_src(&r.cinfo, file);
  // Has to precede jpeg_read_header, which otherwise skips APP1 segments without keeping them. The
  // length 0xFFFF keeps each segment whole.
  jpeg_save_markers(&r.cinfo, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&r.cinfo, TRUE);
  // libjpeg turns YCCK into CMYK but offers no conversion from either to RGB, so inks are
  // requested here and decode_jpeg does the rest. Grey stays at one channel and is widened there
  // too.
  switch (r.cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE: r.cinfo.out_color_space = JCS_GRAYSCALE; break;
    case JCS_CMYK:
    case JCS_YCCK: r.cinfo.out_color_space = JCS_CMYK; break;
    default: r.cinfo.out_color_space = JCS_RGB; break;
  }
  // Fills in the output size and channel count without starting decompression, which lets
  // decode_jpeg test the memory limit first.
  jpeg_calc_output_dimensions(&r.cinfo);
  return true;
}

bool jpeg_read_rows(JpegReader& r, uint8_t* data, size_t row_bytes) {
  if (setjmp(r.errors.jump)) return false;
  jpeg_start_decompress(&r.cinfo);
  while (r.cinfo.output_scanline < r.cinfo.output_height) {
    // output_scanline is advanced by the library, so the target row is worked out afresh each time
    // and the loop needs no counter of its own.
    JSAMPROW row = data + size_t{r.cinfo.output_scanline} * row_bytes;
    jpeg_read_scanlines(&r.cinfo, &row, 1);
  }
  jpeg_finish_decompress(&r.cinfo);
  return true;
}

// The orientation that the first Exif segment of the header gives.
int jpeg_orientation(const jpeg_decompress_struct& cinfo) {
  // APP1 segments can carry other data, such as XMP, so those without the Exif header are passed
  // over. The first one with it settles the answer, even when it holds no valid tag and yields 1.
  for (jpeg_saved_marker_ptr m = cinfo.marker_list; m != nullptr; m = m->next) {
    if (m->marker != JPEG_APP0 + 1) continue;
    const std::string_view data(reinterpret_cast<const char*>(m->data), m->data_length);
    if (data.starts_with(std::string_view("Exif\0\0", 6))) return exif_orientation(data);
  }
  return 1;
}

Result<RgbRaster> decode_jpeg(std::FILE* file) {
  JpegReader r;
  // The error manager must be in place before jpeg_create_decompress, which can already fail and
  // which keeps this pointer when it clears the struct.
  r.cinfo.err = &r.errors.mgr;
  jpeg_init_errors(r.errors);
  if (!jpeg_read_layout(r, file)) return std::unexpected(codec_error("jpeg", r.errors.message));
  // The saved segments are freed when decompression finishes.
  const int orientation = jpeg_orientation(r.cinfo);
  const uint32_t width = r.cinfo.output_width, height = r.cinfo.output_height;
  const uint32_t components = static_cast<uint32_t>(r.cinfo.out_color_components);
  if (above_limit(width, height, components)) return std::unexpected(codec_error("jpeg", kMemoryLimit));
  const size_t row_bytes = size_t{width} * components;
  std::vector<uint8_t> data;
  platform::resize_with_huge_pages(data, row_bytes * height);
  if (!jpeg_read_rows(r, data.data(), row_bytes)) return std::unexpected(codec_error("jpeg", r.errors.message));

  RgbRaster raster{width, height, {}};
  // Three channels are already in raster layout. Like the grey and CMYK paths below, this one
  // turns the picture only once it holds three bytes a pixel, as apply_orientation expects.
  if (components == 3) {
    raster.pixels = std::move(data);
    return apply_orientation(std::move(raster), orientation);
  }
  platform::resize_with_huge_pages(raster.pixels, size_t{width} * height * 3);
  const size_t pixels = size_t{width} * height;
  if (components == 1) {
    for (size_t i = 0; i < pixels; ++i) std::memset(&raster.pixels[i * 3], data[i], 3);
    return apply_orientation(std::move(raster), orientation);
  }
  // CMYK: files written with an Adobe marker store the inks inverted.
  const bool inverted = r.cinfo.saw_Adobe_marker;
  for (size_t i = 0; i < pixels; ++i) {
    const uint8_t* s = &data[i * 4];
    // Brings both conventions to "255 means no ink", so a colour is the product of its own channel
    // and black. With no black ink k is 255 and v is kept; with full black k is 0 and the pixel is
    // black. Adding 127 rounds the division to nearest.
    const uint32_t k = inverted ? s[3] : 255u - s[3];
    for (size_t c = 0; c < 3; ++c) {
      const uint32_t v = inverted ? s[c] : 255u - s[c];
      raster.pixels[i * 3 + c] = static_cast<uint8_t>((v * k + 127) / 255);
    }
  }
  return apply_orientation(std::move(raster), orientation);
}

// jpeg_mem_dest allocates the output with malloc and leaves it to the caller, so it is released
// with free, separately from the compressor. As in the reader, `created` guards the destroy call.
struct JpegWriter {
  jpeg_compress_struct cinfo;
  JpegErrors errors;
  bool created = false;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  ~JpegWriter() {
    if (created) jpeg_destroy_compress(&cinfo);
    std::free(buffer);
  }
};

bool jpeg_write_all(JpegWriter& w, const RgbRaster& raster, int quality, ChromaSampling sampling) {
  if (setjmp(w.errors.jump)) return false;
  jpeg_create_compress(&w.cinfo);
  w.created = true;
  jpeg_mem_dest(&w.cinfo, &w.buffer, &w.size);
  w.cinfo.image_width = raster.width;
  w.cinfo.image_height = raster.height;
  w.cinfo.input_components = 3;
  w.cinfo.in_color_space = JCS_RGB;
  // Derives its settings from in_color_space, so that must be set before; quality and sampling
  // must follow, or the defaults would overwrite them.
  jpeg_set_defaults(&w.cinfo);
  // TRUE caps the quantisation values at 255, as baseline JPEG requires, which matters at low
  // quality.
  jpeg_set_quality(&w.cinfo, quality, TRUE);
  // The defaults give brightness factors of 2 x 2 and colour 1 x 1. With 1 x 1 throughout, no
  // component is reduced.
  if (sampling == ChromaSampling::kFull) {
    for (int c = 0; c < w.cinfo.num_components; ++c) {
      w.cinfo.comp_info[c].h_samp_factor = 1;
      w.cinfo.comp_info[c].v_samp_factor = 1;
    }
  }
  jpeg_start_compress(&w.cinfo, TRUE);
  while (w.cinfo.next_scanline < w.cinfo.image_height) {
    // The interface takes non-const rows although compression only reads them, hence the cast.
    JSAMPROW row = const_cast<uint8_t*>(&raster.pixels[size_t{w.cinfo.next_scanline} * raster.width * 3]);
    jpeg_write_scanlines(&w.cinfo, &row, 1);
  }
  // Writes out what is still buffered and sets the final buffer and size, so neither may be used
  // before this call succeeds.
  jpeg_finish_compress(&w.cinfo);
  return true;
}

// ---- PNG encoding ----

struct PngWriter {
  png_structp png = nullptr;
  png_infop info = nullptr;
  char message[200] = "";
  std::string bytes;
  ~PngWriter() { png_destroy_write_struct(&png, &info); }
};

void png_write_fail(png_structp png, png_const_charp message) {
  auto* writer = static_cast<PngWriter*>(png_get_error_ptr(png));
  std::snprintf(writer->message, sizeof writer->message, "%s", message);
  png_longjmp(png, 1);
}

// Called by libpng for each piece of output, in file order. The writer comes from the I/O pointer
// given to png_set_write_fn, which is separate from the error pointer even though both lead to the
// same object.
void png_append(png_structp png, png_bytep data, png_size_t length) {
  auto* writer = static_cast<PngWriter*>(png_get_io_ptr(png));
  writer->bytes.append(reinterpret_cast<const char*>(data), length);
}

// Memory needs no flushing, but a null function here would make libpng fall back to flushing a
// stdio stream.
void png_no_flush(png_structp) {}

bool png_write_all(PngWriter& w, png_bytepp rows, const RgbRaster& raster) {
  if (setjmp(png_jmpbuf(w.png))) return false;
  png_set_write_fn(w.png, &w, png_append, png_no_flush);
  // Also refuses a width or height of zero, so an empty raster ends as an error and not as a
  // broken file.
  png_set_IHDR(w.png, w.info, raster.width, raster.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(w.png, w.info);
  png_write_image(w.png, rows);
  png_write_end(w.png, nullptr);
  return true;
}

// The encoders compute row addresses from width and height alone, so a short buffer would be read
// past its end. A 4 x 4 raster must hold exactly 48 bytes.
bool raster_is_consistent(const RgbRaster& raster) {
  return raster.pixels.size() == size_t{raster.width} * raster.height * 3;
}

}  // namespace

Result<RgbRaster> decode_image_file(const std::filesystem::path& path) {
  File file(std::fopen(path.c_str(), "rb"));
  // The file is opened before its extension is looked at, so a missing file gives the system's
  // error whatever its name. errno is read at once, before another call can change it.
  if (!file) return std::unexpected(error_from_errno(errno));
  const std::string ext = file_extension(path);
  if (ext == "png") return decode_png(file.get());
  if (ext == "jpg" || ext == "jpeg") return decode_jpeg(file.get());
  // Formats this build has no decoder for are named as users know them.
  if (ext == "bmp") return std::unexpected(codec_error("image", "The image format Bmp is not supported"));
  if (ext == "tif" || ext == "tiff") return std::unexpected(codec_error("image", "The image format Tiff is not supported"));
  if (ext == "webp") return std::unexpected(codec_error("image", "The image format WebP is not supported"));
  return std::unexpected(codec_error("image", "The image format could not be determined"));
}

Result<std::string> encode_png(const RgbRaster& raster) {
  if (!raster_is_consistent(raster)) return fail("raster of {} x {} pixels holds {} bytes", raster.width, raster.height, raster.pixels.size());
  PngWriter w;
  w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &w, png_write_fail, png_ignore_warning);
  if (w.png == nullptr) return std::unexpected(codec_error("png", "out of memory"));
  w.info = png_create_info_struct(w.png);
  if (w.info == nullptr) return std::unexpected(codec_error("png", "out of memory"));
  std::vector<png_bytep> rows(raster.height);
  for (uint32_t y = 0; y < raster.height; ++y) {
    // The cast only satisfies libpng's row type; writing does not change the pixels.
    rows[y] = const_cast<png_bytep>(&raster.pixels[size_t{y} * raster.width * 3]);
  }
  if (!png_write_all(w, rows.data(), raster)) return std::unexpected(codec_error("png", w.message));
  // A member is not moved implicitly on return, so without std::move the whole file would be
  // copied.
  return std::move(w.bytes);
}

Result<std::string> encode_jpeg(const RgbRaster& raster, int quality, ChromaSampling sampling) {
  if (!raster_is_consistent(raster)) return fail("raster of {} x {} pixels holds {} bytes", raster.width, raster.height, raster.pixels.size());
  JpegWriter w;
  w.cinfo.err = &w.errors.mgr;
  jpeg_init_errors(w.errors);
  if (!jpeg_write_all(w, raster, quality, sampling)) return std::unexpected(codec_error("jpeg", w.errors.message));
  // Copies the bytes out before the writer's destructor frees the buffer.
  return std::string(reinterpret_cast<const char*>(w.buffer), w.size);
}

}  // namespace nuvrel
