#include "morlix/render/http/http_front.hpp"

#include <httplib.h>

#include <algorithm>
#include <thread>

#include "guarded_server.hpp"
#include "morlix/render/core/api_router.hpp"
#include "morlix/render/core/ascii.hpp"
#include "morlix/render/core/byte_range.hpp"
#include "morlix/render/core/event_log.hpp"
#include "morlix/render/core/job_id.hpp"
#include "morlix/render/http/origin.hpp"
#include "morlix/render/http/static_site.hpp"
#include "request_head.hpp"

namespace morlix::render::http {
namespace {

using core::ApiRouter;
using core::equals_ignore_case;

// The multipart body goes to the core's parser untouched; httplib would otherwise take it
// apart itself, so the form's Content-Type travels under this name past httplib.
constexpr const char* kHiddenFormType = "X-Morlix-Form-Content-Type";

std::string_view status_detail(int status) {
  switch (status) {
    case 400:
      return "The request could not be read.";
    case 403:
      return "This request must come from the studio's own pages.";
    case 404:
      return "Not found.";
    case 405:
      return "This method is not allowed here.";
    case 408:
      return "The request took too long to arrive.";
    case 413:
      // Over the cap is the whole request: what it carries may be any size.
      return core::upload_too_large_detail();
    case 414:
      return "The request address is too long.";
    case 416:
      return "The requested byte range is outside the file.";
    case 431:
      return "The request's header fields are too large.";
    case 501:
      return "This transfer coding is not supported.";
    case 503:
      return "The service is busy. Please try again in a moment.";
    case 505:
      return "Only HTTP/1.1 and HTTP/1.0 are spoken here.";
    default:
      return "The request failed.";
  }
}

// API answers are JSON with a detail; everything else plain text.
Refusal refusal_for(int status, std::string_view target) {
  if (ApiRouter::owns(target.substr(0, target.find('?')))) {
    const auto answer = core::error_response(status, status_detail(status));
    return {answer.content_type, std::string(answer.body())};
  }
  return {"text/plain; charset=utf-8", std::string(status_detail(status)) + "\n"};
}

// Job and photo ids in paths are shortened before they reach the log: they grant access to a
// video, or to renders of the photo.
std::string loggable_path(std::string_view path) {
  std::string_view prefix = "/api/jobs/";
  if (path.starts_with("/api/photos/")) prefix = "/api/photos/";
  if (!path.starts_with(prefix)) return std::string(path.substr(0, 200));
  std::string_view rest = path.substr(prefix.size());
  const auto slash = rest.find('/');
  const std::string_view id = rest.substr(0, slash);
  std::string out(prefix);
  out += core::log_job(id);
  if (id.size() > 8) out += "~";
  if (slash != std::string_view::npos) out += rest.substr(slash, 40);
  return out;
}

bool is_navigation(const httplib::Request& req) {
  if (req.get_header_value("Sec-Fetch-Mode") == "navigate") return true;
  return req.get_header_value("Accept").find("text/html") != std::string::npos;
}

bool is_safe_method(std::string_view method) {
  return method == "GET" || method == "HEAD" || method == "OPTIONS";
}

std::optional<std::string_view> range_of(const httplib::Request& req) {
  const auto it = req.headers.find(std::string(kRangeCarrier));
  if (it == req.headers.end()) return std::nullopt;
  return std::string_view(it->second);
}

void set_text(httplib::Response& res, int status, std::string_view text) {
  res.status = status;
  res.set_content(std::string(text) + "\n", "text/plain; charset=utf-8");
}

}  // namespace

class HttpFront::Impl {
 public:
  Impl(core::JobEngine& service, HttpOptions options)
      : service_(service),
        router_(service),
        options_(std::move(options)),
        origin_rule_{options_.public_origins, options_.host},
        server_(limits(options_), refusal_for) {
    if (options_.dist) site_.emplace(*options_.dist);
    if (options_.metrics_listen) setup_metrics_server();
    server_.set_read_timeout(options_.read_timeout);
    server_.set_write_timeout(options_.write_timeout);
    server_.set_payload_max_length(core::kMaxRequestBytes);
    server_.set_default_headers({{"X-Content-Type-Options", "nosniff"}});

    server_.set_pre_routing_handler(
        [this](const httplib::Request& request, httplib::Response& res) {
          if (!may_change(request)) {
            log_refused(request);
            res.status = 403;  // the error handler writes the detail
            return httplib::Server::HandlerResponse::Handled;
          }
          if (ApiRouter::owns(request.path)) {
            // The request object is the server's own, non-const; only this callback sees it const.
            auto& req = const_cast<httplib::Request&>(request);
            const auto type = req.headers.find("Content-Type");
            if (type != req.headers.end()) {
              req.headers.emplace(kHiddenFormType, type->second);
              req.headers.erase("Content-Type");
            }
          }
          return httplib::Server::HandlerResponse::Unhandled;
        });

    // A client that waits for "100 Continue" sends its body only after it: it hears of a
    // refusal before sending a byte of it. (A declared length over the cap never gets here.)
    server_.set_expect_100_continue_handler(
        [this](const httplib::Request& req, httplib::Response& res) {
          if (may_change(req)) return 100;
          log_refused(req);
          res.status = 403;
          res.set_header("Connection", "close");
          return 403;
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

    server_.set_error_handler(httplib::Server::HandlerWithResponse(
        [](const httplib::Request& req, httplib::Response& res) {
          if (!res.body.empty() || res.content_length_ > 0)
            return httplib::Server::HandlerResponse::Unhandled;
          const Refusal answer = refusal_for(res.status, req.path);
          res.set_content(answer.body, answer.content_type.c_str());
          return httplib::Server::HandlerResponse::Handled;
        }));

    server_.set_logger([](const httplib::Request& req, const httplib::Response& res) {
      // Uploads are read by our handler, not into req.body: count what actually arrived.
      const auto bytes =
          std::max<std::uint64_t>(req.body.size(), GuardedServer::current_body_bytes());
      core::log_event("http_request", {{"method", std::string_view(req.method)},
                                       {"path", loggable_path(req.path)},
                                       {"status", static_cast<long long>(res.status)},
                                       {"request_bytes", static_cast<long long>(bytes)}});
    });
  }

  Result<int> bind() {
    if (options_.metrics_listen) {
      const auto& [host, port] = *options_.metrics_listen;
      metrics_port_ = port == 0 ? metrics_server_->bind_to_any_port(host.c_str())
                                : (metrics_server_->bind_to_port(host.c_str(), port) ? port : -1);
      if (metrics_port_ <= 0)
        return fail(ErrorCode::internal,
                    "Could not listen for metrics on " + host + ":" + std::to_string(port) + ".");
    }
    if (options_.port == 0) {
      const int port = server_.bind_to_any_port(options_.host.c_str());
      if (port <= 0) return fail(ErrorCode::internal, "Could not listen on " + options_.host + ".");
      port_ = port;
    } else {
      if (!server_.bind_to_port(options_.host.c_str(), options_.port)) {
        return fail(ErrorCode::internal, "Could not listen on " + options_.host + ":" +
                                             std::to_string(options_.port) + ".");
      }
      port_ = options_.port;
    }
    server_.widen_backlog();
    return port_;
  }

  void run() {
    std::optional<std::jthread> metrics_thread;
    if (metrics_server_) {
      core::log_event("metrics_listening",
                      {{"host", std::string_view(options_.metrics_listen->host)},
                       {"port", static_cast<long long>(metrics_port_)}});
      metrics_thread.emplace([this] { metrics_server_->listen_after_bind(); });
    }
    core::log_event("http_listening", {{"host", std::string_view(options_.host)},
                                       {"port", static_cast<long long>(port_)}});
    server_.listen_after_bind();
    if (metrics_server_) metrics_server_->halt();
  }
  void stop() {
    server_.halt();
    if (metrics_server_) metrics_server_->halt();
  }
  int metrics_port() const { return metrics_port_; }
  int open_connections() const { return server_.open_connections(); }

 private:
  bool may_change(const httplib::Request& req) const {
    if (is_safe_method(req.method)) return true;
    const auto origin = req.headers.find("Origin");
    const auto host = req.headers.find("Host");
    return origin_allowed(
        origin_rule_,
        origin == req.headers.end() ? std::nullopt
                                    : std::optional<std::string_view>(origin->second),
        host == req.headers.end() ? std::string_view() : std::string_view(host->second));
  }

  // The operator sees which page was refused: a studio opened at a name this service does not
  // know is told apart from a stranger's page, and --public-origin is the remedy.
  void log_refused(const httplib::Request& req) const {
    const std::string origin = req.get_header_value("Origin").substr(0, 200);
    core::log_event(
        "cross_origin_refused",
        {{"method", std::string_view(req.method)},
         {"origin", std::string_view(origin)},
         {"public_origins", static_cast<long long>(origin_rule_.public_origins.size())}});
  }

  static ConnectionLimits limits(const HttpOptions& options) {
    ConnectionLimits limits;
    limits.head.max_body_bytes = core::kMaxRequestBytes;
    limits.head_timeout = options.head_timeout;
    limits.read_timeout = options.read_timeout;
    limits.write_timeout = options.write_timeout;
    limits.max_connections = options.max_connections;
    return limits;
  }

  void handle(const httplib::Request& req, httplib::Response& res) {
    if (ApiRouter::owns(req.path)) return api(req, res, req.body);
    const bool readable = req.method == "GET" || req.method == "HEAD";
    if (req.path == "/healthz" || req.path == "/metrics") {
      if (!readable) {
        res.set_header("Allow", "GET, HEAD");
        return set_text(res, 405, "Method not allowed");
      }
      res.set_header("Cache-Control", "no-store");
      if (req.path == "/healthz") return set_text(res, 200, "ok");
      // Counters describe the service's load; they are for the operator on this machine, or
      // on the listener the operator gave them.
      if (options_.metrics_listen || (!options_.metrics_public && !is_loopback(req.remote_addr)))
        return set_text(res, 404, "Not found");
      return metrics(res);
    }
    if (!readable) {
      res.set_header("Allow", "GET, HEAD");
      return set_text(res, 405, "Method not allowed");
    }
    if (!site_) return set_text(res, 404, "Not found");
    // A byte range counts in the file's own bytes, so a ranged answer is never coded.
    const auto coding = req.headers.find(std::string(kEncodingCarrier));
    const std::string_view accepted =
        coding == req.headers.end() || range_of(req) ? std::string_view() : coding->second;
    serve_file(req, res, site_->serve(req.path, is_navigation(req), accepted));
  }

  void metrics(httplib::Response& res) {
    res.set_header("Cache-Control", "no-store");
    res.set_content(service_.metrics_text(), "text/plain; version=0.0.4; charset=utf-8");
  }

  // The operator's listener: /metrics and /healthz to whoever reaches it, nothing else.
  void setup_metrics_server() {
    auto& server = metrics_server_.emplace(limits(options_), refusal_for);
    server.set_read_timeout(options_.read_timeout);
    server.set_write_timeout(options_.write_timeout);
    server.set_default_headers({{"X-Content-Type-Options", "nosniff"}});
    server.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      if (req.path == "/metrics") return metrics(res);
      if (req.path == "/healthz") return set_text(res, 200, "ok");
      set_text(res, 404, "Not found");
    });
  }

  static void serve_file(const httplib::Request& req, httplib::Response& res, StaticFile file) {
    res.set_header("Cache-Control", file.cache_control);
    // The studio's pages are never framed by another site, nor do they tell others where a
    // visitor came from.
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_header("Content-Security-Policy", "frame-ancestors 'none'");
    res.set_header("X-Frame-Options", "DENY");
    if (file.status != 200) {
      res.status = file.status;
      res.set_content(std::move(file.body), file.content_type.c_str());
      return;
    }
    res.set_header("Accept-Ranges", "bytes");
    if (file.varies_by_encoding) res.set_header("Vary", "Accept-Encoding");
    if (!file.content_encoding.empty()) res.set_header("Content-Encoding", file.content_encoding);
    const std::uint64_t size = file.body.size();
    const core::RangeAnswer range = core::resolve_range(range_of(req), size);
    if (range.verdict == core::RangeVerdict::unsatisfiable) {
      res.set_header("Content-Range", "bytes */" + std::to_string(size));
      return set_text(res, 416, status_detail(416));
    }
    res.status = 200;
    if (range.verdict == core::RangeVerdict::partial) {
      res.status = 206;
      res.set_header("Content-Range", "bytes " + std::to_string(range.range.first) + "-" +
                                          std::to_string(range.range.last) + "/" +
                                          std::to_string(size));
      file.body =
          file.body.substr(static_cast<std::size_t>(range.range.first),
                           static_cast<std::size_t>(range.range.last - range.range.first + 1));
    }
    res.set_content(std::move(file.body), file.content_type.c_str());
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
    if (!complete) res.set_header("Connection", "close");  // the rest of the body is not read
    if (late) {
      return reply(res, core::error_response(408, "The upload took too long. Please try again."));
    }
    if (!complete) {
      // httplib marks a body over its payload limit with 413 before giving up.
      if (res.status == 413 || body.size() > core::kMaxRequestBytes) {
        return reply(res, core::error_response(413, status_detail(413)));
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
      else if (equals_ignore_case(key, kRangeCarrier))
        request.headers.emplace_back("Range", value);
      else if (equals_ignore_case(key, kEncodingCarrier))
        request.headers.emplace_back("Accept-Encoding", value);
      else if (!equals_ignore_case(key, "Content-Type"))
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
    if (answer.video) {
      // One piece per call: a download holds at most one piece, wherever the video lives.
      const auto video = answer.video;
      const std::uint64_t offset = answer.video_offset;
      res.set_content_provider(
          answer.video_length, answer.content_type.c_str(),
          [video, offset](std::size_t at, std::size_t length, httplib::DataSink& sink) {
            const auto piece = video->read(offset + at, std::min(length, core::kVideoPieceBytes));
            if (!piece) {
              // The head is already sent: all that is left is to end the connection short.
              core::log_event("download_cut", {{"reason", std::string_view(piece.error().detail)}});
              return false;
            }
            return sink.write(piece->data(), piece->size());
          });
    } else {
      res.set_content(answer.text, answer.content_type.c_str());
    }
  }

  core::JobEngine& service_;
  ApiRouter router_;
  HttpOptions options_;
  OriginRule origin_rule_;
  std::optional<StaticSite> site_;
  GuardedServer server_;
  std::optional<GuardedServer> metrics_server_;
  int port_ = 0;
  int metrics_port_ = 0;
};

HttpFront::HttpFront(core::JobEngine& service, HttpOptions options)
    : impl_(std::make_unique<Impl>(service, std::move(options))) {}
HttpFront::~HttpFront() = default;
Result<int> HttpFront::bind() { return impl_->bind(); }
void HttpFront::run() { impl_->run(); }
void HttpFront::stop() { impl_->stop(); }
int HttpFront::open_connections() const { return impl_->open_connections(); }
int HttpFront::metrics_port() const { return impl_->metrics_port(); }

}  // namespace morlix::render::http
