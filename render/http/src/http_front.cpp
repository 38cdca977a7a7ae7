/*
 * Puts the service behind HTTP. Impl is the Routes the main Server calls: admit runs before any
 * body is read and refuses cross-origin changes, takes_body decides whether a body is read, answer
 * produces the reply, and refusal covers requests turned away without reaching answer. answer
 * sends API paths to ApiRouter, /healthz and /metrics to MetricsRoutes under their own rules, and
 * every other read to the static site with ranges and coded files. An optional second Server on
 * the operator's metrics listener uses MetricsRoutes alone and runs on its own thread beside the
 * main one; HttpFront forwards each call to Impl.
 */
#include "morlix/render/http/http_front.hpp"

#include <algorithm>
#include <thread>

#include "exchange.hpp"
#include "morlix/render/core/api_router.hpp"
#include "morlix/render/core/ascii.hpp"
#include "morlix/render/core/byte_range.hpp"
#include "morlix/render/core/event_log.hpp"
#include "morlix/render/core/job_id.hpp"
#include "morlix/render/http/origin.hpp"
#include "morlix/render/http/static_site.hpp"
#include "server.hpp"

namespace morlix::render::http {
namespace {

using core::ApiRouter;

// Every refusal reads like the router's errors: JSON with a detail and a code.
Answer refusal_answer(Refused reason) {
  // Status, detail and code come from facts for the reason; no-store is added so no cache keeps a
  // refusal.
  const RefusalFacts fact = facts(reason);
  const auto answer = core::error_response(fact.status, fact.detail, fact.code);
  Answer out;
  out.status = answer.status;
  out.content_type = answer.content_type;
  out.headers = answer.headers;
  out.headers.emplace_back("Cache-Control", "no-store");
  out.body = std::string(answer.body());
  return out;
}

Answer text_answer(int status, std::string_view text) {
  Answer out;
  out.status = status;
  out.content_type = "text/plain; charset=utf-8";
  // A newline ends the text, so "ok" goes out as three bytes.
  out.body = std::string(text) + "\n";
  return out;
}

Answer with_header(Answer answer, std::string name, std::string value) {
  answer.headers.emplace_back(std::move(name), std::move(value));
  return answer;
}

Answer reads_only() {
  // Paths that answer only reads refuse other methods with an Allow field naming the two they
  // take.
  return with_header(refusal_answer(Refused::method_not_allowed), "Allow", "GET, HEAD");
}

// Job and photo ids in paths are shortened before they reach the log: they grant access to a
// video, or to renders of the photo.
std::string loggable_path(std::string_view path) {
  // Paths under /api/photos/ use that prefix; every other path is tried against /api/jobs/.
  std::string_view prefix = "/api/jobs/";
  if (path.starts_with("/api/photos/")) prefix = "/api/photos/";
  // Other paths are logged as given, cut to 200 bytes.
  if (!path.starts_with(prefix)) return std::string(path.substr(0, 200));
  std::string_view rest = path.substr(prefix.size());
  const auto slash = rest.find('/');
  const std::string_view id = rest.substr(0, slash);
  std::string out(prefix);
  // The id is logged in core::log_job's form and a "~" marks an id longer than eight bytes; what
  // follows the id is kept up to 40 bytes, so "/api/jobs/<id>/video" keeps "/video".
  out += core::log_job(id);
  if (id.size() > 8) out += "~";
  if (slash != std::string_view::npos) out += rest.substr(slash, 40);
  return out;
}

std::string_view field_or_empty(const Request& req, std::string_view name) {
  return req.head.field(name).value_or(std::string_view());
}

bool is_navigation(const Request& req) {
  // Sec-Fetch-Mode "navigate" decides first; without it, an Accept list naming text/html counts as
  // navigation.
  if (field_or_empty(req, "Sec-Fetch-Mode") == "navigate") return true;
  return field_or_empty(req, "Accept").find("text/html") != std::string_view::npos;
}

// is_safe_method decides what admit lets through without an origin check; is_read below decides
// what the read-only paths answer.
bool is_safe_method(std::string_view method) {
  return method == "GET" || method == "HEAD" || method == "OPTIONS";
}

bool is_read(std::string_view method) { return method == "GET" || method == "HEAD"; }

Answer from_api(core::ApiResponse response) {
  Answer out;
  out.status = response.status;
  out.headers = std::move(response.headers);
  out.content_type = std::move(response.content_type);
  out.body = std::move(response.text);
  out.video = std::move(response.video);
  out.video_offset = response.video_offset;
  out.video_length = response.video_length;
  return out;
}

Answer file_answer(const Request& req, StaticFile file) {
  Answer out;
  out.headers = {{"Cache-Control", file.cache_control},
                 // The studio's pages are never framed by another site, nor do they tell
                 // others where a visitor came from.
                 {"Referrer-Policy", "no-referrer"},
                 {"Content-Security-Policy", "frame-ancestors 'none'"},
                 {"X-Frame-Options", "DENY"}};
  out.content_type = std::move(file.content_type);
  out.status = file.status;
  // Anything but 200 from the site goes out as it is: no range handling and none of the range or
  // coding fields below.
  if (file.status != 200) {
    out.body = std::move(file.body);
    return out;
  }
  out.headers.emplace_back("Accept-Ranges", "bytes");
  if (file.varies_by_encoding) out.headers.emplace_back("Vary", "Accept-Encoding");
  if (!file.content_encoding.empty())
    out.headers.emplace_back("Content-Encoding", file.content_encoding);
  const std::uint64_t size = file.body.size();
  // If resolve_range gives first 0 and last 99 for a 1000-byte file, the answer is 206 with
  // "Content-Range: bytes 0-99/1000" and a 100-byte body taken from offset 0.
  const core::RangeAnswer range = core::resolve_range(req.head.field("Range"), size);
  if (range.verdict == core::RangeVerdict::unsatisfiable) {
    // An unsatisfiable range gets the refusal answer instead, without the file's framing fields,
    // plus a Content-Range naming only the full size.
    Answer refused = refusal_answer(Refused::range_unsatisfiable);
    refused.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
    return refused;
  }
  if (range.verdict == core::RangeVerdict::partial) {
    out.status = 206;
    out.headers.emplace_back("Content-Range", "bytes " + std::to_string(range.range.first) + "-" +
                                                  std::to_string(range.range.last) + "/" +
                                                  std::to_string(size));
    file.body =
        file.body.substr(static_cast<std::size_t>(range.range.first),
                         static_cast<std::size_t>(range.range.last - range.range.first + 1));
  }
  out.body = std::move(file.body);
  return out;
}

ConnectionLimits limits_for(const HttpOptions& options) {
  ConnectionLimits limits;
  // Every request body is capped at core::kMaxRequestBytes; the options do not change it.
  limits.head.max_body_bytes = core::kMaxRequestBytes;
  limits.head_timeout = options.head_timeout;
  limits.read_timeout = options.read_timeout;
  limits.upload_deadline = options.upload_deadline;
  limits.write_timeout = options.write_timeout;
  limits.max_connections = options.max_connections;
  return limits;
}

// The operator's listener: /metrics and /healthz to whoever reaches it, nothing else.
class MetricsRoutes final : public Routes {
 public:
  explicit MetricsRoutes(core::JobEngine& service) : service_(service) {}
  // Nothing on this listener changes state, so every request is admitted and no body is read.
  std::optional<Refused> admit(const Request&) override { return std::nullopt; }
  bool takes_body(const Request&) const override { return false; }
  Answer answer(const Request& req) override {
    // Other paths are not_found; other methods on the two paths get reads_only.
    if (req.path != "/metrics" && req.path != "/healthz") return refusal_answer(Refused::not_found);
    if (!is_read(req.head.method)) return reads_only();
    if (req.path == "/healthz") return text_answer(200, "ok");
    Answer out;
    out.headers.emplace_back("Cache-Control", "no-store");
    out.content_type = "text/plain; version=0.0.4; charset=utf-8";
    out.body = service_.metrics_text();
    return out;
  }
  Answer refusal(Refused reason, std::string_view) const override { return refusal_answer(reason); }

 private:
  core::JobEngine& service_;
};

}  // namespace

class HttpFront::Impl final : public Routes {
 public:
  // Members initialise in declaration order, so options_ is moved in before origin_rule_,
  // limits_for and the metrics listener read it.
  Impl(core::JobEngine& service, HttpOptions options)
      : router_(service),
        options_(std::move(options)),
        origin_rule_{options_.public_origins, options_.host},
        metrics_routes_(service),
        server_(limits_for(options_), *this) {
    // Without a dist directory no site exists and every non-API read outside the health paths is
    // not_found.
    if (options_.dist) site_.emplace(*options_.dist);
    if (options_.metrics_listen) {
      // Scrapes are rare and quick: two threads answer them.
      ConnectionLimits limits = limits_for(options_);
      limits.answer_threads = 2;
      metrics_server_.emplace(limits, metrics_routes_);
    }
  }

  Result<int> bind() {
    // The metrics listener binds first; when it fails, the main port is never bound.
    if (metrics_server_) {
      const auto& [host, port] = *options_.metrics_listen;
      const auto bound = metrics_server_->bind(host, port);
      if (!bound)
        return fail(ErrorCode::internal,
                    "Could not listen for metrics on " + host + ":" + std::to_string(port) + ".");
      metrics_port_ = *bound;
    }
    const auto bound = server_.bind(options_.host, options_.port);
    if (!bound) {
      // Port 0 asks for any free port, so the message names only the host.
      return fail(ErrorCode::internal, options_.port == 0
                                           ? "Could not listen on " + options_.host + "."
                                           : "Could not listen on " + options_.host + ":" +
                                                 std::to_string(options_.port) + ".");
    }
    // port_ keeps the port bind reported; run logs it and bind returns it.
    port_ = *bound;
    return port_;
  }

  void run() {
    std::optional<std::jthread> metrics_thread;
    if (metrics_server_) {
      core::log_event("metrics_listening",
                      {{"host", std::string_view(options_.metrics_listen->host)},
                       {"port", static_cast<long long>(metrics_port_)}});
      // jthread joins when it leaves scope, so the metrics server is halted once server_.run
      // returns; without that halt, run would wait on the metrics thread forever.
      metrics_thread.emplace([this] { metrics_server_->run(); });
    }
    core::log_event("http_listening", {{"host", std::string_view(options_.host)},
                                       {"port", static_cast<long long>(port_)}});
    server_.run();
    if (metrics_server_) metrics_server_->halt();
  }
  void stop() {
    server_.halt();
    if (metrics_server_) metrics_server_->halt();
  }
  int metrics_port() const { return metrics_port_; }
  int open_connections() const { return server_.open_connections(); }

  // Changes only from the studio's own pages; the answer comes before any body is read, so a
  // client waiting for "100 Continue" hears of it before sending a byte.
  std::optional<Refused> admit(const Request& req) override {
    // GET, HEAD and OPTIONS pass unchecked; other methods need an Origin the rule allows, or no
    // Origin at all.
    if (is_safe_method(req.head.method)) return std::nullopt;
    if (origin_allowed(origin_rule_, req.head.field("Origin"), field_or_empty(req, "Host")))
      return std::nullopt;
    // The operator sees which page was refused: a studio opened at a name this service does
    // not know is told apart from a stranger's page, and --public-origin is the remedy.
    const std::string origin(field_or_empty(req, "Origin").substr(0, 200));
    core::log_event(
        "cross_origin_refused",
        {{"method", std::string_view(req.head.method)},
         {"origin", std::string_view(origin)},
         {"public_origins", static_cast<long long>(origin_rule_.public_origins.size())}});
    return Refused::origin_refused;
  }

  bool takes_body(const Request& req) const override {
    // Only API paths with a changing method take a body; static files and the health paths never
    // do.
    return ApiRouter::owns(req.path) && !is_safe_method(req.head.method);
  }

  Answer answer(const Request& req) override {
    Answer answer = route(req);
    // Each request that reaches answer is logged with the shortened path, its status and the body
    // size; refusals made before answer are not logged here.
    core::log_event("http_request", {{"method", std::string_view(req.head.method)},
                                     {"path", loggable_path(req.path)},
                                     {"status", static_cast<long long>(answer.status)},
                                     {"request_bytes", static_cast<long long>(req.body.size())}});
    return answer;
  }

  Answer refusal(Refused reason, std::string_view) const override { return refusal_answer(reason); }

 private:
  Answer route(const Request& req) {
    // API paths are matched first, so the router owns them whatever the method.
    if (ApiRouter::owns(req.path)) return api(req);
    const bool readable = is_read(req.head.method);
    if (req.path == "/healthz" || req.path == "/metrics") {
      if (!readable) return reads_only();
      // Counters describe the service's load; they are for the operator on this machine, or
      // on the listener the operator gave them.
      if (req.path == "/metrics" && (options_.metrics_listen || (!options_.metrics_public &&
                                                                 !is_loopback(req.remote_address))))
        return refusal_answer(Refused::not_found);
      return metrics_routes_.answer(req);
    }
    if (!readable) return reads_only();
    if (!site_) return refusal_answer(Refused::not_found);
    // A byte range counts in the file's own bytes, so a ranged answer is never coded.
    const std::string_view accepted =
        req.head.field("Range") ? std::string_view() : field_or_empty(req, "Accept-Encoding");
    return file_answer(req, site_->serve(req.path, is_navigation(req), accepted));
  }

  Answer api(const Request& req) {
    core::ApiRequest request;
    // HEAD is answered as GET, without the body.
    request.method = req.head.method == "HEAD" ? "GET" : req.head.method;
    request.path = req.path;
    request.headers = req.head.fields;
    request.body = req.body;
    return from_api(router_.handle(request));
  }

  ApiRouter router_;
  HttpOptions options_;
  OriginRule origin_rule_;
  std::optional<StaticSite> site_;
  MetricsRoutes metrics_routes_;
  Server server_;
  // Present only when the options name a metrics listener; it is declared after metrics_routes_,
  // which it uses, so it is destroyed first.
  std::optional<Server> metrics_server_;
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
