/*
 * Reduces an Accept-Encoding value to one coding and wraps one-shot zlib and brotli compression.
 * preferred_coding walks the comma-separated members, reads each one's q weight in thousandths
 * through parse_weight, and keeps the last weight seen for each coding; a "*" member stands in for
 * a coding not named. The compressors size their output at the coder's worst-case bound, so a
 * single call can finish.
 */
#include "content_coding.hpp"

#include <brotli/encode.h>
#include <zlib.h>

#include <memory>

#include "morlix/render/core/ascii.hpp"

namespace morlix::render::http {
namespace {

using core::equals_ignore_case;
using core::trim;

// A weight in thousandths; malformed weights count as "not acceptable".
int parse_weight(std::string_view text) {
  // Takes "0" or "1", optionally followed by a dot and up to three digits: "0.5" gives 500, "0.25"
  // gives 250, "1." gives 1000, and "1.5" sums to 1500 and is refused as 0.
  if (text.empty() || text.size() > 5) return 0;
  if (text[0] != '0' && text[0] != '1') return 0;
  int thousandths = (text[0] - '0') * 1000;
  if (text.size() > 1) {
    if (text[1] != '.') return 0;
    int scale = 100;
    for (std::size_t i = 2; i < text.size(); ++i, scale /= 10) {
      if (text[i] < '0' || text[i] > '9') return 0;
      thousandths += (text[i] - '0') * scale;
    }
  }
  return thousandths > 1000 ? 0 : thousandths;
}

}  // namespace

ContentCoding preferred_coding(std::string_view accept_encoding) {
  int brotli = -1, gzip = -1, any = -1;
  std::string_view rest = accept_encoding;
  while (!rest.empty()) {
    const auto comma = rest.find(',');
    std::string_view member = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    // A member without q weighs 1000; among several q parameters the last one counts.
    int weight = 1000;
    const auto semicolon = member.find(';');
    if (semicolon != std::string_view::npos) {
      std::string_view params = member.substr(semicolon + 1);
      member = member.substr(0, semicolon);
      while (!params.empty()) {
        const auto next = params.find(';');
        const std::string_view param = trim(params.substr(0, next));
        params = next == std::string_view::npos ? std::string_view() : params.substr(next + 1);
        const auto equals = param.find('=');
        if (equals != std::string_view::npos &&
            equals_ignore_case(trim(param.substr(0, equals)), "q"))
          weight = parse_weight(trim(param.substr(equals + 1)));
      }
    }
    const std::string_view coding = trim(member);
    // A later member for the same coding overwrites an earlier one, so "br;q=0.9, br;q=0" leaves
    // brotli at 0.
    if (equals_ignore_case(coding, "br"))
      brotli = weight;
    else if (equals_ignore_case(coding, "gzip") || equals_ignore_case(coding, "x-gzip"))
      gzip = weight;
    else if (coding == "*")
      any = weight;
  }
  // -1 means not named. "gzip;q=0.5, *;q=0.8" gives gzip 500 and brotli 800 from the wildcard, so
  // brotli wins; an empty value leaves both at -1 and answers identity.
  if (brotli < 0) brotli = any;
  if (gzip < 0) gzip = any;
  if (brotli <= 0 && gzip <= 0) return ContentCoding::identity;
  return brotli >= gzip ? ContentCoding::brotli : ContentCoding::gzip;
}

std::string_view coding_name(ContentCoding coding) {
  switch (coding) {
    case ContentCoding::gzip:
      return "gzip";
    case ContentCoding::brotli:
      return "br";
    case ContentCoding::identity:
      break;
  }
  return "";
}

std::optional<std::string> gzip_compress(std::string_view bytes) {
  z_stream stream{};
  // 15 window bits plus 16: a gzip wrapper rather than zlib's.
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    return std::nullopt;
  // deflateEnd runs on every return after a successful init.
  const std::unique_ptr<z_stream, int (*)(z_stream*)> owner(&stream, deflateEnd);
  // deflateBound sizes the output so the single Z_FINISH call can complete; anything short of
  // Z_STREAM_END is a failure.
  std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  if (deflate(&stream, Z_FINISH) != Z_STREAM_END) return std::nullopt;
  out.resize(stream.total_out);
  return out;
}

std::optional<std::string> brotli_compress(std::string_view bytes) {
  // size is the buffer size going in and the compressed length coming out.
  std::size_t size = BrotliEncoderMaxCompressedSize(bytes.size());
  if (size == 0) return std::nullopt;  // the bound overflowed
  std::string out(size, '\0');
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                             bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()),
                             &size, reinterpret_cast<std::uint8_t*>(out.data())))
    return std::nullopt;
  out.resize(size);
  return out;
}

}  // namespace morlix::render::http
