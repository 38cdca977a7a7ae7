#include "redis_client.hpp"

#include <atomic>

#include "morlix/render/core/event_log.hpp"

namespace morlix::render::redis {
namespace {

// An outage would otherwise log once per request and per retry: one line in five seconds
// per kind of event is enough to follow it.
bool worth_logging(std::atomic<std::int64_t>& last_ms) {
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                       .count();
  std::int64_t last = last_ms.load();
  return now - last >= 5000 && last_ms.compare_exchange_strong(last, now);
}

std::atomic<std::int64_t> last_unreachable_log{-5000};
std::atomic<std::int64_t> last_lost_log{-5000};

timeval to_timeval(std::chrono::milliseconds ms) {
  timeval tv{};
  tv.tv_sec = static_cast<decltype(tv.tv_sec)>(ms.count() / 1000);
  tv.tv_usec = static_cast<decltype(tv.tv_usec)>((ms.count() % 1000) * 1000);
  return tv;
}

}  // namespace

std::unexpected<Error> store_unreachable() {
  return fail(ErrorCode::store_unavailable,
              "The render service cannot reach its job store right now. Please try again in a "
              "few seconds.");
}

bool is_unreachable(const Error& error) { return error.code == ErrorCode::store_unavailable; }

std::unexpected<Error> public_store_error(const Error& error) {
  if (error.code != ErrorCode::internal) return std::unexpected(error);
  core::log_event("redis_error", {{"reason", std::string_view(error.detail)}});
  return fail(ErrorCode::internal, "The render service failed unexpectedly. Please try again.");
}

RedisClient::RedisClient(RedisEndpoint endpoint, ClientTimeouts timeouts)
    : endpoint_(std::move(endpoint)), timeouts_(timeouts) {}

Status RedisClient::connect() {
  std::unique_ptr<redisContext, FreeContext> context(redisConnectWithTimeout(
      endpoint_.host.c_str(), endpoint_.port, to_timeval(timeouts_.connect)));
  if (!context || context->err != 0) {
    // hiredis's text names the host and the system's reason; it never holds the password.
    if (worth_logging(last_unreachable_log))
      core::log_event("redis_unreachable",
                      {{"redis", std::string_view(endpoint_.redacted())},
                       {"reason", std::string_view(context ? context->errstr : "out of memory")}});
    return store_unreachable();
  }
  redisSetTimeout(context.get(), to_timeval(timeouts_.command));
  redisEnableKeepAlive(context.get());

  const auto setup = [&](std::span<const std::string_view> args) -> Status {
    std::vector<const char*> argv;
    std::vector<std::size_t> lengths;
    for (const auto arg : args) {
      argv.push_back(arg.empty() ? "" : arg.data());
      lengths.push_back(arg.size());
    }
    RedisReply reply(static_cast<redisReply*>(redisCommandArgv(
        context.get(), static_cast<int>(argv.size()), argv.data(), lengths.data())));
    if (!reply) return store_unreachable();
    if (reply->type == REDIS_REPLY_ERROR) {
      // The server's words ("WRONGPASS ...") are safe; the command we sent is not repeated.
      core::log_event("redis_refused", {{"redis", std::string_view(endpoint_.redacted())},
                                        {"reason", std::string_view(reply->str, reply->len)}});
      return store_unreachable();
    }
    return {};
  };
  if (!endpoint_.password.empty()) {
    const std::string_view user = endpoint_.user;
    const std::string_view password = endpoint_.password;
    const std::string_view with_user[] = {"AUTH", user, password};
    const std::string_view without_user[] = {"AUTH", password};
    if (auto done = user.empty() ? setup(without_user) : setup(with_user); !done) return done;
  }
  if (endpoint_.db != 0) {
    const std::string db = std::to_string(endpoint_.db);
    const std::string_view select[] = {"SELECT", db};
    if (auto done = setup(select); !done) return done;
  }
  context_ = std::move(context);
  return {};
}

Result<RedisReply> RedisClient::command(std::span<const std::string_view> args) {
  bool fresh = false;
  if (!context_) {
    if (auto connected_now = connect(); !connected_now)
      return std::unexpected(connected_now.error());
    fresh = true;
  }
  std::vector<const char*> argv;
  std::vector<std::size_t> lengths;
  argv.reserve(args.size());
  lengths.reserve(args.size());
  for (const auto arg : args) {
    argv.push_back(arg.empty() ? "" : arg.data());  // hiredis copies from it even when empty
    lengths.push_back(arg.size());
  }
  const auto send = [&] {
    return RedisReply(static_cast<redisReply*>(redisCommandArgv(
        context_.get(), static_cast<int>(argv.size()), argv.data(), lengths.data())));
  };
  RedisReply reply = send();
  if (!reply && !fresh) {
    // A connection that sat idle may have been closed by a server restart since: one more
    // try on a fresh one. Every script we send can safely run twice.
    context_.reset();
    if (connect()) reply = send();
  }
  if (!reply) {
    // The connection is unusable after any I/O fault; the next command opens a fresh one.
    if (context_ && worth_logging(last_lost_log))
      core::log_event("redis_connection_lost", {{"redis", std::string_view(endpoint_.redacted())},
                                                {"reason", std::string_view(context_->errstr)}});
    context_.reset();
    return store_unreachable();
  }
  if (reply->type == REDIS_REPLY_ERROR) {
    const std::string_view text(reply->str, reply->len);
    // A server still loading its AOF, or one turned read-only, is as good as unreachable.
    if (text.starts_with("LOADING") || text.starts_with("READONLY") ||
        text.starts_with("MASTERDOWN") || text.starts_with("NOAUTH")) {
      context_.reset();
      return store_unreachable();
    }
    // A full server (noeviction) takes no new work until memory frees up.
    if (text.starts_with("OOM")) return store_unreachable();
    // Callers look at the server's words (NOGROUP, ...); the engine logs them and shows
    // people a plain sentence instead.
    return fail(ErrorCode::internal, std::string(text));
  }
  return reply;
}

}  // namespace morlix::render::redis
