#include "origin_handler.hpp"

#include <utility>

#include "app_origin.hpp"
#include "asset_response.hpp"

namespace morlix::shell {

platform::SchemeHandler make_origin_handler(std::shared_ptr<const AssetStore> store) {
  return
      [store = std::move(store)](platform::SchemeRequest request, platform::Responder responder) {
        // Method, headers and body play no part: every request is answered from the embedded files.
        responder.respond(answer_from_store(*store, kAppOrigin, request.url));
      };
}

}  // namespace morlix::shell
