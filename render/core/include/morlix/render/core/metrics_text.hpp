#pragma once
// The Prometheus text format both job roads answer /metrics with.
#include <concepts>
#include <string>
#include <string_view>

namespace morlix::render::core {

struct MetricFamily {
  std::string_view name;
  std::string_view help;
  std::string_view type;  // gauge, counter, summary
};

// The families both roads report, so a dashboard reads them alike.
inline constexpr MetricFamily kQueueLengthMetric{"morlix_queue_length",
                                                 "Jobs waiting for a worker.", "gauge"};
inline constexpr MetricFamily kQueueCapacityMetric{
    "morlix_queue_capacity", "Jobs the queue takes before answering 503.", "gauge"};
inline constexpr MetricFamily kJobsSubmittedMetric{"morlix_jobs_submitted_total",
                                                   "Jobs accepted into the queue.", "counter"};
inline constexpr MetricFamily kJobsFinishedMetric{"morlix_jobs_finished_total",
                                                  "Jobs finished, by outcome.", "counter"};

class MetricsText {
 public:
  // The family's HELP and TYPE lines; its samples follow.
  void family(const MetricFamily& family);
  void sample(std::string_view name, std::string_view labels, std::string_view value);
  void sample(std::string_view name, std::string_view labels, std::integral auto value) {
    sample(name, labels, std::string_view(std::to_string(value)));
  }
  // Seconds and other fractions, to the microsecond.
  void sample(std::string_view name, std::string_view labels, double value);

  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace morlix::render::core
