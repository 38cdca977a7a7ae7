#include "in_process_api.hpp"

#include <string>
#include <utility>

#include "morlix/platform/executable.hpp"
#include "morlix/render/core/ascii.hpp"
#include "morlix/render/core/engine.hpp"
#include "morlix/render/cutout/idle_release.hpp"

namespace morlix::shell {
namespace {

// Headers as the HTTP front sends them: the router's own, the content type, no sniffing, and the
// length of the whole body (also for HEAD, whose body is left out).
platform::SchemeResponse to_scheme_response(const render::core::ApiResponse& answer, bool head) {
  platform::SchemeResponse out;
  out.status = static_cast<std::uint16_t>(answer.status);
  for (const auto& [name, value] : answer.headers) {
    if (!render::core::equals_ignore_case(name, "Content-Length"))
      out.headers.emplace_back(name, value);
  }
  out.headers.emplace_back("Content-Type", answer.content_type);
  out.headers.emplace_back("X-Content-Type-Options", "nosniff");
  const std::string_view body = answer.body();
  out.headers.emplace_back("Content-Length", std::to_string(body.size()));
  if (!head) out.body.assign(body.begin(), body.end());
  return out;
}

}  // namespace

render::Result<render::core::ApiRouter*> InProcessApi::router() {
  std::lock_guard lock(start_mutex_);
  if (!router_) {
    start_tried_ = true;
    auto started = start_();
    if (!started) return std::unexpected(started.error());
    service_ = std::move(*started);
    router_.emplace(*service_);
  }
  return &*router_;
}

platform::SchemeResponse InProcessApi::answer(const platform::SchemeRequest& request,
                                              std::string_view path) {
  const bool head = request.method == "HEAD";
  if (path == "/api/health") {
    // The engine light asks at launch and on every focus; that alone must not load the model.
    // Until something else starts the engine, nothing is known to be wrong with it.
    const std::lock_guard lock(start_mutex_);
    if (!start_tried_) {
      render::core::ApiResponse idle;
      idle.content_type = "application/json";
      idle.text = R"({"status":"ok","engine":"not started"})";
      idle.headers.emplace_back("Cache-Control", "no-store");
      return to_scheme_response(idle, head);
    }
    // The page asks on every focus of the window: the user is back, and a model let go while
    // the studio stood idle starts loading now rather than when the next job needs it.
    render::prefetch_released_cutouts();
  }
  auto api = router();
  if (!api) {
    return to_scheme_response(
        render::core::error_response({render::ErrorCode::engine_unavailable, api.error().detail}),
        head);
  }
  render::core::ApiRequest call;
  // HEAD is answered as GET without its body, as the HTTP front does.
  call.method = head ? "GET" : request.method;
  call.path = std::string(path);
  call.headers.assign(request.headers.begin(), request.headers.end());
  call.body =
      std::string_view(reinterpret_cast<const char*>(request.body.data()), request.body.size());
  return to_scheme_response((*api)->handle(call), head);
}

JobServiceStarter desktop_job_service() {
  return []() -> render::Result<std::unique_ptr<render::core::JobService>> {
    render::core::JobServiceOptions options;
    options.workers = 1;  // one person at one window: a second worker would only double the memory
    return render::core::JobService::start(
        options, render::core::make_engine_stages(render::core::engine_options_near(
                     platform::executable_directory(), render::core::default_engine_options())));
  };
}

}  // namespace morlix::shell
