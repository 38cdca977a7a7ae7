#include <algorithm>

#include "morlix/platform/window_config.hpp"

namespace morlix::platform {

FittedSize fit_to_work_area(const WindowConfig& config, double area_width, double area_height) {
  // A screen that reports no size leaves the configuration as it is.
  const double max_w = area_width > 0 ? area_width : config.width;
  const double max_h = area_height > 0 ? area_height : config.height;
  FittedSize out;
  out.width = std::min(config.width, max_w);
  out.height = std::min(config.height, max_h);
  if (config.min_width) out.min_width = std::min(*config.min_width, max_w);
  if (config.min_height) out.min_height = std::min(*config.min_height, max_h);
  return out;
}

}  // namespace morlix::platform
