/*
 * Decodes a PNG, JPEG or WebP photo into 8-bit RGBA pixels, scaled to fit a longest side and
 * turned upright by its EXIF orientation. The format is probed first, so size limits are applied
 * before any pixels are decoded. JPEG decoding runs under libjpeg's setjmp and longjmp error
 * handling, with a progress hook that asks a DecodeWatch about the scan count, cancellation and a
 * deadline between pieces of work. PNG and WebP each decode in one library call and meet the watch
 * only once they finish. The orientation comes from each format's own EXIF block, and libexif
 * parses it.
 */
#include "morlix/render/core/image_decode.hpp"

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>
#include <libexif/exif-data.h>
#include <png.h>
#include <webp/decode.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "jpeg_segments.hpp"
#include "morlix/render/core/byte_order.hpp"
#include "morlix/render/core/image_probe.hpp"

namespace morlix::render::core {
namespace {

using Bytes = std::span<const std::uint8_t>;

// Used for every decode failure that is not a stop by the watch, naming the format in the message.
std::unexpected<Error> undecodable(std::string_view kind) {
  return fail(ErrorCode::photo_unreadable,
              "The " + std::string(kind) +
                  " file is damaged or incomplete (its data ends early or holds errors), so it "
                  "could not be decoded. Please upload the whole photo again, or another one.");
}

using SteadyClock = std::chrono::steady_clock;

// Why a decode was stopped: none means the watch raised no limit.
enum class Stop { none, too_many_scans, too_slow, cancelled };

std::unexpected<Error> stopped(Stop why) {
  // Both too_slow and none fall through to the "took too long" message.
  switch (why) {
    case Stop::too_many_scans:
      return fail(ErrorCode::photo_unreadable,
                  "The JPEG file repeats its picture data too many times to decode. Please "
                  "upload an ordinary photo.");
    case Stop::cancelled:
      return fail(ErrorCode::shutting_down,
                  "The render service is shutting down. Please try again.");
    case Stop::too_slow:
    case Stop::none:
      break;
  }
  return fail(ErrorCode::photo_unreadable,
              "The photo took too long to decode. Please upload an ordinary photo.");
}

// The limits of one decode, asked while it runs.
class DecodeWatch {
 public:
  // The deadline is fixed when the watch is made, so the clock starts then and not when decoding
  // begins.
  explicit DecodeWatch(const DecodeGuard& guard)
      : guard_(guard), deadline_(SteadyClock::now() + guard.deadline) {}
  Stop check(int scans) const {
    // Checked in this order: the scan cap, then cancellation, then the deadline, so a file over
    // the cap is reported as such even when late.
    if (scans > guard_.max_scans) return Stop::too_many_scans;
    if (guard_.cancelled && guard_.cancelled()) return Stop::cancelled;
    if (SteadyClock::now() > deadline_) return Stop::too_slow;
    return Stop::none;
  }

 private:
  const DecodeGuard& guard_;
  SteadyClock::time_point deadline_;
};

// The pixels start as zeros, four bytes per pixel, in rows with no padding.
RgbaImage blank(int width, int height) {
  RgbaImage image;
  image.width = width;
  image.height = height;
  image.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  return image;
}

// Wraps the pixels without copying, so the image must outlive the returned Mat.
cv::Mat view(RgbaImage& image) { return {image.height, image.width, CV_8UC4, image.pixels.data()}; }

RgbaImage from_mat(const cv::Mat& mat) {
  // The copy lands in a new image of the Mat's size, leaving the Mat's own buffer free.
  RgbaImage image = blank(mat.cols, mat.rows);
  cv::Mat target = view(image);
  mat.copyTo(target);
  return image;
}

// --- PNG -------------------------------------------------------------------------------------

struct PngImage {
  png_image image{};
  // libpng's simplified API requires the version to be set before any read.
  PngImage() { image.version = PNG_IMAGE_VERSION; }
  // Frees libpng's state on every path out, including a failed read.
  ~PngImage() { png_image_free(&image); }
  PngImage(const PngImage&) = delete;
  PngImage& operator=(const PngImage&) = delete;
};

Result<RgbaImage> decode_png(Bytes bytes) {
  PngImage png;
  if (png_image_begin_read_from_memory(&png.image, bytes.data(), bytes.size()) == 0)
    return undecodable("PNG");
  // The output format can only be chosen after begin_read has filled in the header.
  png.image.format = PNG_FORMAT_RGBA;
  RgbaImage image = blank(static_cast<int>(png.image.width), static_cast<int>(png.image.height));
  // A row stride of 0 lets libpng work out the stride from the width and format, matching the
  // unpadded rows of blank.
  if (png_image_finish_read(&png.image, nullptr, image.pixels.data(), 0, nullptr) == 0)
    return undecodable("PNG");
  return image;
}

// --- JPEG ------------------------------------------------------------------------------------

struct JpegErrors {
  // mgr must remain the first member: libjpeg hands back a pointer to it, and the handlers cast
  // that pointer to the whole struct.
  jpeg_error_mgr mgr{};
  std::jmp_buf jump{};
  bool damaged = false;
};

void jpeg_error_exit(j_common_ptr info) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  // libjpeg expects error_exit never to return, so control jumps back to the setjmp in run_jpeg.
  std::longjmp(errors->jump, 1);
}

// libjpeg only warns about damaged picture data and pads or guesses the rest: a photo cut
// short would come out as a grey band or smeared blocks, and be cut out and rendered as if
// whole. Those warnings fail the decode once it ends (so the scan cap and the deadline still
// speak first for the files they catch); harmless ones (an odd JFIF version, an Adobe
// transform, a profile's checksum) pass.
bool damages_pixels(const jpeg_error_mgr& mgr) {
  switch (mgr.msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_BOGUS_PROGRESSION:
      return true;
    case JWRN_EXTRANEOUS_DATA:
      // Some cameras leave a few stray bytes before the end marker, after a whole picture.
      return mgr.msg_parm.i[1] != JPEG_EOI;
    default:
      return false;
  }
}

void jpeg_message(j_common_ptr info, int level) {
  // A negative level is a warning; levels of zero and above are trace messages and are ignored.
  // Replacing emit_message also keeps libjpeg from printing the message itself.
  if (level < 0 && damages_pixels(*info->err)) {
    reinterpret_cast<JpegErrors*>(info->err)->damaged = true;
  }
}

// libjpeg calls this between pieces of work, scans included: the place to give up early.
void jpeg_watch(j_common_ptr common);

// Everything the decoder touches lives here, constructed before setjmp, so a jump back
// skips no destructor and finds every member in memory.
struct JpegJob {
  jpeg_decompress_struct info{};
  JpegErrors errors{};
  jpeg_progress_mgr progress{};
  const DecodeWatch* watch = nullptr;
  Stop stop = Stop::none;
  // Set only once jpeg_create_decompress has run, so the destructor never destroys an uncreated
  // decompressor.
  bool created = false;
  // The divisor libjpeg shrinks the picture by while decoding; 1 decodes at full size.
  int scale_denom = 1;
  RgbaImage image;
  std::vector<std::uint8_t> row;
  bool cmyk = false;
  bool adobe = false;
  ~JpegJob() {
    if (created) jpeg_destroy_decompress(&info);
  }
};

void jpeg_watch(j_common_ptr common) {
  auto* job = static_cast<JpegJob*>(common->client_data);
  // input_scan_number counts the scans read so far, so a progressive file with too many scans is
  // stopped while it reads.
  job->stop = job->watch->check(job->info.input_scan_number);
  if (job->stop != Stop::none) std::longjmp(job->errors.jump, 1);
}

// Returns false when libjpeg reported an error or the watch stopped it.
bool run_jpeg(JpegJob& job, Bytes bytes) {
  // The error handlers are installed before the decompressor is created, so a failure during
  // creation also lands at the setjmp.
  job.info.err = jpeg_std_error(&job.errors.mgr);
  job.errors.mgr.error_exit = jpeg_error_exit;
  job.errors.mgr.emit_message = jpeg_message;
  // setjmp returns 0 on the direct call; a longjmp from either handler returns here with 1, and
  // job.stop then tells a watch stop from a libjpeg error.
  if (setjmp(job.errors.jump) != 0) return false;
  jpeg_create_decompress(&job.info);
  job.created = true;
  job.info.client_data = &job;
  job.progress.progress_monitor = jpeg_watch;
  job.info.progress = &job.progress;
  jpeg_mem_src(&job.info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&job.info, TRUE);
  // CMYK and YCCK files are decoded to CMYK and converted afterwards; everything else comes out
  // straight as RGBA, four bytes per pixel like blank.
  job.cmyk = job.info.jpeg_color_space == JCS_CMYK || job.info.jpeg_color_space == JCS_YCCK;
  job.adobe = job.info.saw_Adobe_marker != 0;
  job.info.out_color_space = job.cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  job.info.scale_num = 1;
  job.info.scale_denom = static_cast<unsigned int>(job.scale_denom);
  job.info.dct_method = JDCT_ISLOW;
  jpeg_start_decompress(&job.info);
  // The image is sized from the output dimensions, which already include the scale_denom
  // reduction.
  job.image =
      blank(static_cast<int>(job.info.output_width), static_cast<int>(job.info.output_height));
  const std::size_t stride = job.image.stride();
  while (job.info.output_scanline < job.info.output_height) {
    // One row at a time, written directly into its place in the image.
    JSAMPROW row = job.image.pixels.data() + job.info.output_scanline * stride;
    jpeg_read_scanlines(&job.info, &row, 1);
  }
  jpeg_finish_decompress(&job.info);
  // A decode that ran to its end still fails if any warning marked the pixels as damaged.
  return !job.errors.damaged;
}

// Converts in place, each four-byte pixel from C, M, Y, K to R, G, B with full alpha. When
// inverted is true the stored values are used as they are, so c 200 and k 255 give red 200;
// otherwise each is first flipped, so c 55 and k 0 become 200 and 255 and give the same red 200.
void cmyk_to_rgba(RgbaImage& image, bool inverted) {
  for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
    auto* p = &image.pixels[i];
    int c = p[0], m = p[1], y = p[2], k = p[3];
    if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
    p[0] = static_cast<std::uint8_t>(c * k / 255);
    p[1] = static_cast<std::uint8_t>(m * k / 255);
    p[2] = static_cast<std::uint8_t>(y * k / 255);
    p[3] = 255;
  }
}

Result<RgbaImage> decode_jpeg(Bytes bytes, const ImageInfo& info, int max_side,
                              const DecodeWatch& watch) {
  auto job = std::make_unique<JpegJob>();
  job->watch = &watch;
  // libjpeg reduces by 1/2, 1/4 or 1/8 almost for free; stay near the target and let
  // the area filter take the rest.
  const int longer = std::max(info.width, info.height);
  // The largest divisor is taken that still leaves the longer side at least three quarters of
  // max_side. For a 4000-pixel side and max_side 1024 the bar is 768: 4000/8 rounds up to 500, too
  // small, while 4000/4 gives 1000, so the divisor is 4. For a 1000-pixel side none qualifies and
  // the divisor stays 1.
  for (const int denom : {8, 4, 2}) {
    if ((longer + denom - 1) / denom >= max_side * 3 / 4) {
      job->scale_denom = denom;
      break;
    }
  }
  if (!run_jpeg(*job, bytes))
    return job->stop == Stop::none ? undecodable("JPEG") : stopped(job->stop);
  // The libjpeg flag saw_Adobe_marker decides whether the CMYK values are taken as already
  // inverted.
  if (job->cmyk) cmyk_to_rgba(job->image, job->adobe);
  return std::move(job->image);
}

// --- WebP ------------------------------------------------------------------------------------

Result<RgbaImage> decode_webp(Bytes bytes) {
  WebPDecoderConfig config;
  if (WebPInitDecoderConfig(&config) == 0) return undecodable("WebP");
  // The header is read first, so an animation is refused before any pixels are allocated.
  if (WebPGetFeatures(bytes.data(), bytes.size(), &config.input) != VP8_STATUS_OK)
    return undecodable("WebP");
  if (config.input.has_animation != 0) {
    return fail(ErrorCode::photo_unreadable,
                "Animated WebP images are not supported. Please upload a still photo.");
  }
  RgbaImage image = blank(config.input.width, config.input.height);
  config.output.colorspace = MODE_RGBA;
  // The decoder writes directly into the image's pixels with its stride and size, so no copy is
  // made afterwards.
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = image.pixels.data();
  config.output.u.RGBA.stride = static_cast<int>(image.stride());
  config.output.u.RGBA.size = image.pixels.size();
  const VP8StatusCode status = WebPDecode(bytes.data(), bytes.size(), &config);
  // Called whether or not decoding succeeded; with external memory the pixel buffer stays owned by
  // the image.
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) return undecodable("WebP");
  return image;
}

// --- EXIF ------------------------------------------------------------------------------------

struct ExifOwner {
  ExifData* data;
  ~ExifOwner() {
    if (data != nullptr) exif_data_unref(data);
  }
};

// Exif blocks are a few kilobytes; a larger one is not worth parsing for one number.
constexpr std::size_t kMaxExifBytes = std::size_t{1} << 20;

int orientation_from_exif(const unsigned char* data, std::size_t size) {
  // An empty block, or one over the cap, yields orientation 1, which means the photo is already
  // upright.
  if (size == 0 || size > kMaxExifBytes) return 1;
  const ExifOwner exif{exif_data_new_from_data(data, static_cast<unsigned int>(size))};
  if (exif.data == nullptr) return 1;
  ExifEntry* entry = exif_data_get_entry(exif.data, EXIF_TAG_ORIENTATION);
  // The type and length are checked before reading, so a malformed entry never reads past its
  // data.
  if (entry == nullptr || entry->format != EXIF_FORMAT_SHORT || entry->components < 1 ||
      entry->size < 2)
    return 1;
  const int value = exif_get_short(entry->data, exif_data_get_byte_order(exif.data));
  // Values outside 1 to 8 have no defined meaning and fall back to upright.
  return value >= 1 && value <= 8 ? value : 1;
}

bool has_exif_header(Bytes block) {
  // Compares exactly six bytes; the literal's trailing terminator is not part of the check.
  return block.size() >= 6 && std::memcmp(block.data(), "Exif\0\0", 6) == 0;
}

// A bare TIFF block (as PNG and WebP carry it) gets the header libexif expects.
int orientation_from_tiff(Bytes block) {
  if (has_exif_header(block)) return orientation_from_exif(block.data(), block.size());
  // The cap is checked before copying, so an oversized block is never duplicated.
  if (block.size() > kMaxExifBytes) return 1;
  std::vector<unsigned char> framed = {'E', 'x', 'i', 'f', 0, 0};
  framed.insert(framed.end(), block.begin(), block.end());
  return orientation_from_exif(framed.data(), framed.size());
}

// The APP1 Exif segment is found by walking the markers, wherever it sits before the first
// scan; only that segment (at most 64 KiB) reaches libexif, whatever the file's size.
int jpeg_orientation(Bytes b) {
  int orientation = 1;
  walk_jpeg_segments(b, [&](const JpegSegment& segment) {
    // The first APP1 segment with an Exif header decides; returning false ends the walk, and other
    // APP1 segments without that header are skipped.
    if (segment.marker != 0xE1 || !has_exif_header(segment.payload)) return true;
    orientation = orientation_from_exif(segment.payload.data(), segment.payload.size());
    return false;
  });
  return orientation;
}

int png_orientation(Bytes b) {
  // Chunks start after the 8-byte signature; each has a 4-byte length, a 4-byte type, its data and
  // a 4-byte CRC, twelve bytes beyond the data.
  std::size_t pos = 8;
  while (pos + 12 <= b.size()) {
    const std::uint32_t length = be32(b, pos);
    // Written as a subtraction, which the loop condition keeps from underflowing, so a huge length
    // cannot wrap the sum; a chunk that runs past the end ends the search.
    if (length > b.size() - pos - 12) return 1;
    if (std::memcmp(b.data() + pos + 4, "eXIf", 4) == 0)
      return orientation_from_tiff(b.subspan(pos + 8, length));
    if (std::memcmp(b.data() + pos + 4, "IDAT", 4) == 0)
      return 1;  // eXIf must come before the data
    pos += 12 + length;
  }
  return 1;
}

int webp_orientation(Bytes b) {
  // Chunks start after the 12-byte RIFF header; each has a 4-byte tag, a 4-byte little-endian
  // length and its data.
  std::size_t pos = 12;
  while (pos + 8 <= b.size()) {
    const std::uint32_t length = le32(b, pos + 4);
    if (length > b.size() - pos - 8) return 1;
    if (std::memcmp(b.data() + pos, "EXIF", 4) == 0)
      return orientation_from_tiff(b.subspan(pos + 8, length));
    // Odd-length chunks carry one byte of padding: a 5-byte chunk advances pos by 14.
    pos += 8 + length + (length & 1);
  }
  return 1;
}

// Maps the EXIF values onto OpenCV operations: 2 mirrors left to right, 4 flips top to bottom, 5
// transposes, 7 transposes and then turns half a circle, 3, 6 and 8 rotate. Any other value
// returns the input Mat, sharing its pixels.
cv::Mat upright(const cv::Mat& mat, int orientation) {
  cv::Mat out;
  switch (orientation) {
    case 2:
      cv::flip(mat, out, 1);
      break;
    case 3:
      cv::rotate(mat, out, cv::ROTATE_180);
      break;
    case 4:
      cv::flip(mat, out, 0);
      break;
    case 5:
      cv::transpose(mat, out);
      break;
    case 6:
      cv::rotate(mat, out, cv::ROTATE_90_CLOCKWISE);
      break;
    case 7: {
      cv::Mat transposed;
      cv::transpose(mat, transposed);
      cv::rotate(transposed, out, cv::ROTATE_180);
      break;
    }
    case 8:
      cv::rotate(mat, out, cv::ROTATE_90_COUNTERCLOCKWISE);
      break;
    default:
      out = mat;
      break;
  }
  return out;
}

}  // namespace

int exif_orientation(std::span<const std::uint8_t> bytes) {
  // Probed again here, so the function also works on its own; an unreadable file counts as
  // upright.
  const auto info = probe_image(bytes);
  if (!info) return 1;
  switch (info->format) {
    case ImageFormat::jpeg:
      return jpeg_orientation(bytes);
    case ImageFormat::png:
      return png_orientation(bytes);
    case ImageFormat::webp:
      return webp_orientation(bytes);
  }
  return 1;
}

Result<RgbaImage> decode_image(std::span<const std::uint8_t> bytes, int max_side,
                               const DecodeGuard& guard) {
  // The probe applies the pixel limits before any decoder allocates memory.
  const auto info = probe_image(bytes);
  if (!info) return std::unexpected(info.error());
  const DecodeWatch watch(guard);
  // Only a fallback: every probed format replaces it in the switch below.
  Result<RgbaImage> decoded = undecodable("image");
  switch (info->format) {
    case ImageFormat::png:
      decoded = decode_png(bytes);
      break;
    case ImageFormat::jpeg:
      decoded = decode_jpeg(bytes, *info, max_side, watch);
      break;
    case ImageFormat::webp:
      decoded = decode_webp(bytes);
      break;
  }
  if (!decoded) return decoded;
  // PNG and WebP decode in one call; their time is bounded by the pixel cap.
  if (const Stop stop = watch.check(0); stop != Stop::none) return stopped(stop);

  cv::Mat mat = view(*decoded);
  const int longer = std::max(mat.cols, mat.rows);
  // Only shrinks, never enlarges. A 4000 by 3000 decode with max_side 2000 gives a scale of 0.5
  // and a 2000 by 1500 result; the max with 1 keeps a very thin photo at least one pixel wide.
  if (longer > max_side) {
    const double scale = static_cast<double>(max_side) / longer;
    const cv::Size size(std::max(1, static_cast<int>(mat.cols * scale + 0.5)),
                        std::max(1, static_cast<int>(mat.rows * scale + 0.5)));
    cv::Mat reduced;
    cv::resize(mat, reduced, size, 0, 0, cv::INTER_AREA);
    mat = reduced;
  }
  const int orientation = exif_orientation(bytes);
  // The decoded image goes back unchanged only when neither scaling nor turning happened; a scaled
  // Mat no longer shares the decoded pixels, so it is copied out even at orientation 1.
  if (orientation == 1 && mat.data == decoded->pixels.data()) return decoded;
  return from_mat(upright(mat, orientation));
}

}  // namespace morlix::render::core
