/*
 * Builds the handler for the app origin. The returned lambda owns shared pointers to the asset
 * store and the API. It sends each request whose decoded path the render router claims to the API,
 * and every other request to the embedded files.
 */
#include "api_origin_handler.hpp"

#include <utility>

#include "api_route.hpp"
#include "app_origin.hpp"
#include "asset_response.hpp"

namespace morlix::shell {

platform::SchemeHandler make_app_origin_handler(std::shared_ptr<const AssetStore> store,
                                                std::shared_ptr<InProcessApi> api) {
  return [store = std::move(store), api = std::move(api)](platform::SchemeRequest request,
                                                          platform::Responder responder) {
    if (auto path = api_path_of(request.url)) {
      responder.respond(api->answer(request, *path));
      return;
    }
    responder.respond(answer_from_store(*store, kAppOrigin, request.url));
  };
}

}  // namespace morlix::shell
