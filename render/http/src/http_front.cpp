#include "morlix/render/http/http_front.hpp"

#include <httplib.h>

#include <cctype>

#include "morlix/render/core/api_router.hpp"
#include "morlix/render/core/event_log.hpp"
#include "morlix/render/core/job_id.hpp"
#include "morlix/render/http/static_site.hpp"

namespace morlix::render::http {
namespace {

using core::ApiRouter;

// The multipart body goes to the core's parser untouched; httplib would otherwise take it
// apart itself, so the form's Content-Type travels under this name past httplib.
constexpr const char* kHiddenFormType = "X-Morlix-Form-Content-Type";

std::string_view status_detail(int status) {
  switch (status) {
    case 400:
      return "The request could not be read.";
    case 408:
      return "The request took too long to arrive.";
    case 413:
      return "The photo is too large: at most 15 MB.";
    case 414:
      return "The request address is too long.";
    case 416:
      return "The requested byte range is outside the video.";
    default:
      return "The request failed.";
  }
}

// Job ids in paths are shortened before they reach the log: they grant access to a video.
std::string loggable_path(std::string_view path) {
  constexpr std::string_view kJobs = "/api/jobs/";
  if (!path.starts_with(kJobs)) return std::string(path.substr(0, 200));
  std::string_view rest = path.substr(kJobs.size());
  const auto slash = rest.find('/');
  const std::string_view id = rest.substr(0, slash);
  std::string out(kJobs);
  out += core::log_job(id);
  if (id.size() > 8) out += "~";
  if (slash != std::string_view::npos) out += rest.substr(slash, 40);
  return out;
}

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

bool is_navigation(const httplib::Request& req) {
  if (req.get_header_value("Sec-Fetch-Mode") == "navigate") return true;
  return req.get_header_value("Accept").find("text/html") != std::string::npos;
}

}  // namespace

class HttpFront::Impl {
 public:
  Impl(core::JobEngine& service, HttpOptions options)
      : service_(service), router_(service), options_(std::move(options)) {
    if (options_.dist) site_.emplace(*options_.dist);
    server_.new_task_queue = [threads = options_.threads] {
      return new httplib::ThreadPool(static_cast<std::size_t>(threads));
    };
    server_.set_read_timeout(options_.read_timeout);
    server_.set_write_timeout(options_.write_timeout);
    server_.set_keep_alive_timeout(5);
    server_.set_payload_max_length(core::kMaxRequestBytes);

    server_.set_pre_routing_handler([](const httplib::Request& request, httplib::Response&) {
      if (ApiRouter::owns(request.path)) {
        // The request object is the server's own, non-const; only this callback sees it const.
        auto& req = const_cast<httplib::Request&>(request);
        const auto type = req.headers.find("Content-Type");
        if (type != req.headers.end()) {
          req.headers.emplace(kHiddenFormType, type->second);
          req.headers.erase("Content-Type");
        }
        req.ranges.clear();  // the router answers ranges itself
      }
      return httplib::Server::HandlerResponse::Unhandled;
    });

    const auto dispatch = [this](const httplib::Request& req, httplib::Response& res) {
      handle(req, res);
    };
    server_.Get(".*", dispatch);
    // Uploads are read here rather than by httplib, so a client that trickles its photo
    // in (each piece within the read timeout) is still cut off at the upload deadline.
    server_.Post(R"(/api/.*)",
                 [this](const httplib::Request& req, httplib::Response& res,
                        const httplib::ContentReader& reader) { upload(req, res, reader); });
    server_.Post(".*", dispatch);
    server_.Put(".*", dispatch);
    server_.Patch(".*", dispatch);
    server_.Delete(".*", dispatch);
    server_.Options(".*", dispatch);

    server_.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request& req,
                                                                      httplib::Response& res) {
      if (!res.body.empty() || res.content_length_ > 0)
        return httplib::Server::HandlerResponse::Unhandled;
      if (ApiRouter::owns(req.path)) {
        const auto answer = core::error_response(res.status, status_detail(res.status));
        res.set_content(std::string(answer.body()), answer.content_type.c_str());
      } else {
        res.set_content(std::string(status_detail(res.status)) + "\n", "text/plain; charset=utf-8");
      }
      return httplib::Server::HandlerResponse::Handled;
    }));

    server_.set_logger([](const httplib::Request& req, const httplib::Response& res) {
      core::log_event("http_request", {{"method", std::string_view(req.method)},
                                       {"path", loggable_path(req.path)},
                                       {"status", static_cast<long long>(res.status)},
                                       {"request_bytes", static_cast<long long>(req.body.size())}});
    });
  }

  Result<int> bind() {
    if (options_.port == 0) {
      const int port = server_.bind_to_any_port(options_.host.c_str());
      if (port <= 0) return fail(500, "Could not listen on " + options_.host + ".");
      port_ = port;
    } else {
      if (!server_.bind_to_port(options_.host.c_str(), options_.port)) {
        return fail(500, "Could not listen on " + options_.host + ":" +
                             std::to_string(options_.port) + ".");
      }
      port_ = options_.port;
    }
    return port_;
  }

  void run() {
    core::log_event("http_listening", {{"host", std::string_view(options_.host)},
                                       {"port", static_cast<long long>(port_)}});
    server_.listen_after_bind();
  }
  void stop() { server_.stop(); }

 private:
  void handle(const httplib::Request& req, httplib::Response& res) {
    if (ApiRouter::owns(req.path)) return api(req, res, req.body);
    if (req.path == "/healthz") {
      res.set_header("Cache-Control", "no-store");
      res.set_content("ok\n", "text/plain; charset=utf-8");
      return;
    }
    if (req.path == "/metrics") {
      res.set_header("Cache-Control", "no-store");
      res.set_content(service_.metrics_text(), "text/plain; version=0.0.4; charset=utf-8");
      return;
    }
    if (req.method != "GET" && req.method != "HEAD") {
      res.status = 405;
      res.set_header("Allow", "GET, HEAD");
      res.set_content("Method not allowed\n", "text/plain; charset=utf-8");
      return;
    }
    if (!site_) {
      res.status = 404;
      res.set_content("Not found\n", "text/plain; charset=utf-8");
      return;
    }
    const StaticFile file = site_->serve(req.path, is_navigation(req));
    res.status = file.status;
    res.set_header("Cache-Control", file.cache_control);
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_content(file.body, file.content_type.c_str());
  }

  void upload(const httplib::Request& req, httplib::Response& res,
              const httplib::ContentReader& reader) {
    const auto deadline = std::chrono::steady_clock::now() + options_.upload_deadline;
    std::string body;
    bool late = false;
    const bool complete = reader([&](const char* data, std::size_t length) {
      if (std::chrono::steady_clock::now() > deadline) {
        late = true;
        return false;
      }
      body.append(data, length);
      return body.size() <= core::kMaxRequestBytes;
    });
    if (late) {
      res.set_header("Connection", "close");
      return reply(res, core::error_response(408, "The upload took too long. Please try again."));
    }
    if (!complete) {
      // httplib marks a body over its payload limit with 413 before giving up.
      if (res.status == 413 || body.size() > core::kMaxRequestBytes) {
        return reply(res, core::error_response(413, "The photo is too large: at most 15 MB."));
      }
      return reply(res, core::error_response(400, "The upload could not be read."));
    }
    api(req, res, body);
  }

  void api(const httplib::Request& req, httplib::Response& res, std::string_view body) {
    core::ApiRequest request;
    // httplib answers HEAD through the GET handlers and drops the body itself.
    request.method = req.method == "HEAD" ? "GET" : req.method;
    request.path = req.path;
    for (const auto& [key, value] : req.headers) {
      if (key == kHiddenFormType)
        request.headers.emplace_back("Content-Type", value);
      else if (!same_name(key, "Content-Type"))
        request.headers.emplace_back(key, value);
    }
    request.body = body;
    reply(res, router_.handle(request));
  }

  static void reply(httplib::Response& res, const core::ApiResponse& answer) {
    res.status = answer.status;
    for (const auto& [key, value] : answer.headers) {
      if (key != "Content-Length") res.set_header(key.c_str(), value);
    }
    res.set_header("X-Content-Type-Options", "nosniff");
    if (answer.video) {
      const auto video = answer.video;
      const std::size_t offset = answer.video_offset;
      res.set_content_provider(
          answer.video_length, answer.content_type.c_str(),
          [video, offset](std::size_t at, std::size_t length, httplib::DataSink& sink) {
            return sink.write(reinterpret_cast<const char*>(video->data()) + offset + at, length);
          });
    } else {
      res.set_content(answer.text, answer.content_type.c_str());
    }
  }

  core::JobEngine& service_;
  ApiRouter router_;
  HttpOptions options_;
  std::optional<StaticSite> site_;
  httplib::Server server_;
  int port_ = 0;
};

HttpFront::HttpFront(core::JobEngine& service, HttpOptions options)
    : impl_(std::make_unique<Impl>(service, std::move(options))) {}
HttpFront::~HttpFront() = default;
Result<int> HttpFront::bind() { return impl_->bind(); }
void HttpFront::run() { impl_->run(); }
void HttpFront::stop() { impl_->stop(); }

}  // namespace morlix::render::http
