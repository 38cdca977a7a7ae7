// Fuzz entry for what the app origin does with a request URL it did not choose: origin stripping,
// percent-decoding, exact-key lookup in the embedded files and content-type sniffing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app_origin.hpp"
#include "content_type.hpp"
#include "generated_context.hpp"
#include "url_path.hpp"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morlix::shell;
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  // Decoding never leaves invalid UTF-8 behind: decoding its output again (with no escapes left
  // to expand) changes nothing.
  std::string decoded = percent_decode_lossy(input);
  std::string no_escapes = decoded;
  for (char& c : no_escapes) {
    if (c == '%') c = 'x';
  }
  require(percent_decode_lossy(no_escapes) == no_escapes);

  static const AssetStore store = embedded_asset_store();
  const std::string url = std::string(kAppOrigin) + std::string(input);
  const std::string path = normalized_request_path(path_on_origin(url, kAppOrigin));
  if (const auto bytes = store.bytes("/" + path)) {
    // Only a key that is really stored may be found.
    bool listed = false;
    for (const StoredAsset& e : store.entries()) listed = listed || e.key == "/" + path;
    require(listed);
  }

  (void)content_type_for(input, std::span(data, size));
  return 0;
}
