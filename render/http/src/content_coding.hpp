#pragma once
// Content codings for the studio's files: which one a client accepts, and the compressors.
#include <optional>
#include <string>
#include <string_view>

namespace morlix::render::http {

enum class ContentCoding { identity, gzip, brotli };

// The coding to answer with, from an Accept-Encoding value (RFC 9110 12.5.3): the accepted
// one with the highest weight, brotli on a tie; identity when neither is accepted.
ContentCoding preferred_coding(std::string_view accept_encoding);

// The name in Content-Encoding; empty for identity.
std::string_view coding_name(ContentCoding coding);

// The whole input compressed at the coder's best level, for answers made once and kept;
// nothing when the coder fails (the caller answers uncompressed).
std::optional<std::string> gzip_compress(std::string_view bytes);
std::optional<std::string> brotli_compress(std::string_view bytes);

}  // namespace morlix::render::http
