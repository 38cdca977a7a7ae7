/*
 * Builds metrics text in the Prometheus exposition format by appending to one string. family
 * writes a metric's HELP and TYPE lines, and each sample writes a name, optional braced labels and
 * a value on a line of its own, so calls must come in output order.
 */
#include "morlix/render/core/metrics_text.hpp"

#include <cstdio>

namespace morlix::render::core {

void MetricsText::family(const MetricFamily& family) {
  text_ += "# HELP ";
  text_ += family.name;
  text_ += " ";
  text_ += family.help;
  text_ += "\n# TYPE ";
  text_ += family.name;
  text_ += " ";
  text_ += family.type;
  text_ += "\n";
}

void MetricsText::sample(std::string_view name, std::string_view labels, std::string_view value) {
  text_ += name;
  if (!labels.empty()) {
    text_ += "{";
    text_ += labels;
    text_ += "}";
  }
  text_ += " ";
  text_ += value;
  text_ += "\n";
}

void MetricsText::sample(std::string_view name, std::string_view labels, double value) {
  char text[64];
  // Always six decimals, so 1.5 becomes "1.500000". Labels are appended exactly as given.
  std::snprintf(text, sizeof text, "%.6f", value);
  sample(name, labels, std::string_view(text));
}

}  // namespace morlix::render::core
