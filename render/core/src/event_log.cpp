/*
 * Writes structured log lines, one JSON object per event, to a replaceable sink that writes to
 * standard error by default. Each line carries a timestamp in seconds, the event name and then the
 * given fields, in that order. One mutex guards both replacing the sink and calling it, so lines
 * from different threads never interleave.
 */
#include "morlix/render/core/event_log.hpp"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <nlohmann/json.hpp>

namespace morlix::render::core {
namespace {

std::mutex& sink_mutex() {
  // Function-local statics are built on first use, so logging works even during the start-up of
  // other statics.
  static std::mutex mutex;
  return mutex;
}

std::function<void(const std::string&)>& sink() {
  static std::function<void(const std::string&)> current = [](const std::string& line) {
    std::fputs(line.c_str(), stderr);
    std::fputc('\n', stderr);
  };
  return current;
}

}  // namespace

void set_log_sink(std::function<void(const std::string&)> new_sink) {
  const std::lock_guard lock(sink_mutex());
  sink() = std::move(new_sink);
}

// Only the first eight characters name a job in the log; a shorter id comes back whole.
std::string_view log_job(std::string_view id) { return id.substr(0, 8); }

void log_event(std::string_view event, const LogFields& fields) {
  nlohmann::ordered_json line;
  const auto now = std::chrono::system_clock::now();
  // Seconds since the epoch, with a fraction, as a double.
  line["ts"] = std::chrono::duration<double>(now.time_since_epoch()).count();
  line["event"] = event;
  for (const auto& [key, value] : fields) {
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, std::string_view>) {
            // String views are copied into std::string before being stored.
            line[std::string(key)] = std::string(v);
          } else {
            line[std::string(key)] = v;
          }
        },
        value);
  }
  // Replace rather than throw on bytes that are not UTF-8.
  const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  const std::lock_guard lock(sink_mutex());
  // The lock is held during the call, so a sink must not log in turn; an empty sink drops the
  // line.
  if (sink()) sink()(text);
}

}  // namespace morlix::render::core
