/*
 * Builds the Redis job options from parsed flags. --redis is required and goes through
 * parse_redis_url. The password comes from the environment only when the URL holds none. The
 * optional --redis-prefix, --queue, --ttl and --lease each override a default and are
 * range-checked. The first bad value stops the build and returns its error, which serve and worker
 * report as a usage error. Both serve and worker call this with their whole parsed line, so it
 * reads --queue and --ttl from the same flags their own checks read.
 */
#include "redis_flags.hpp"

#include <cstdlib>

namespace morlix::render::cli {

Result<redis::RedisJobOptions> redis_job_options(const ParsedArgs& args) {
  redis::RedisJobOptions options;
  const auto it = args.flags.find("--redis");
  // worker calls this without checking for --redis first, so this refusal is what a worker started
  // without --redis reports.
  if (it == args.flags.end()) return fail(ErrorCode::request_invalid, "--redis URL is needed");
  auto endpoint = redis::parse_redis_url(it->second);
  if (!endpoint) return std::unexpected(endpoint.error());
  options.endpoint = std::move(*endpoint);
  if (const char* password = std::getenv("MORLIX_REDIS_PASSWORD");
      password != nullptr && *password != '\0' && options.endpoint.password.empty()) {
    options.endpoint.password = password;
  }
  if (const auto prefix = args.flags.find("--redis-prefix"); prefix != args.flags.end()) {
    // The rule for a valid prefix is valid_prefix's, and the message here must be kept in step
    // with it by hand.
    if (!redis::valid_prefix(prefix->second))
      return fail(ErrorCode::request_invalid,
                  "--redis-prefix takes 1 to 64 letters, digits or _-.:");
    options.prefix = prefix->second;
  }
  if (const auto queue = args.flags.find("--queue"); queue != args.flags.end()) {
    // Zero is accepted here. In serve, read_service_flags then checks --queue again, from 1 to
    // 10000.
    const auto n = parse_count("--queue", queue->second, 0, 1'000'000);
    if (!n) return std::unexpected(n.error());
    options.queue_capacity = static_cast<std::size_t>(*n);
  }
  if (const auto ttl = args.flags.find("--ttl"); ttl != args.flags.end()) {
    const auto n = parse_count("--ttl", ttl->second, 1, 7 * 24 * 3600);
    if (!n) return std::unexpected(n.error());
    options.result_ttl = std::chrono::seconds(*n);
  }
  if (const auto lease = args.flags.find("--lease"); lease != args.flags.end()) {
    // A lease runs from 1 second up to 1 hour.
    const auto n = parse_count("--lease", lease->second, 1, 3600);
    if (!n) return std::unexpected(n.error());
    options.lease = std::chrono::seconds(*n);
  }
  return options;
}

}  // namespace morlix::render::cli
