#pragma once
// One JSON object per line for each event. Callers pass only ids, sizes and timings:
// never photo bytes or names.
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace morlix::render::core {

using LogValue = std::variant<std::string_view, long long, double, bool>;
using LogFields = std::vector<std::pair<std::string_view, LogValue>>;

void log_event(std::string_view event, const LogFields& fields = {});
// Where lines go; stderr by default. An empty function silences the log.
void set_log_sink(std::function<void(const std::string&)> sink);
// A short prefix of a job id: enough to follow a job, not enough to fetch it.
std::string_view log_job(std::string_view id);

}  // namespace morlix::render::core
