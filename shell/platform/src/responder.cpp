#include <string_view>

#include "morlix/platform/scheme.hpp"

namespace morlix::platform {

void Responder::drop_unanswered() noexcept {
  auto sink = std::move(sink_);
  if (!sink) return;
  try {
    constexpr std::string_view text = "request dropped without an answer";
    sink->deliver(SchemeResponse{500,
                                 {{"Content-Type", "text/plain"}},
                                 std::vector<std::uint8_t>(text.begin(), text.end())});
  } catch (...) {
    // Destructors must not throw; the backend's own teardown then releases the request.
  }
}

}  // namespace morlix::platform
