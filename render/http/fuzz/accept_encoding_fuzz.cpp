// A client's Accept-Encoding value. Whatever came before, a later member naming a coding
// decides that coding's weight, so appending members pins the answer down.
#include <cstdint>
#include <string>
#include <string_view>

#include "content_coding.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morlix::render::http;
  const std::string value(reinterpret_cast<const char*>(data), size);
  (void)preferred_coding(value);
  if (preferred_coding(value + ",br;q=0,gzip;q=0") != ContentCoding::identity) __builtin_trap();
  if (preferred_coding(value + ",br") != ContentCoding::brotli) __builtin_trap();
  if (preferred_coding(value + ",br;q=0,gzip") != ContentCoding::gzip) __builtin_trap();
  return 0;
}
