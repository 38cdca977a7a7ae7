#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "morlix/platform/scheme.hpp"
#include "morlix/render/core/api_router.hpp"
#include "morlix/render/core/job_service.hpp"

namespace morlix::shell {

using JobServiceStarter =
    std::function<render::Result<std::unique_ptr<render::core::JobService>>()>;

// The render service inside the studio process: API requests of the app origin get exactly the
// answers of the HTTP service, from the same router. The service (and its model) starts on the
// first request; a start that fails is answered with its reason and tried again next time. A
// health check before any other request is answered without starting it.
class InProcessApi {
 public:
  explicit InProcessApi(JobServiceStarter start) : start_(std::move(start)) {}
  InProcessApi(const InProcessApi&) = delete;
  InProcessApi& operator=(const InProcessApi&) = delete;

  // `path` is the decoded API path of the request's URL. Blocks while the service starts.
  platform::SchemeResponse answer(const platform::SchemeRequest& request, std::string_view path);

 private:
  render::Result<render::core::ApiRouter*> router();

  std::mutex start_mutex_;
  bool start_tried_ = false;
  JobServiceStarter start_;
  std::unique_ptr<render::core::JobService> service_;
  std::optional<render::core::ApiRouter> router_;
};

// The studio's own service: one render worker, data files from the installed folder or the
// build tree.
JobServiceStarter desktop_job_service();

}  // namespace morlix::shell
