/*
 * The app's custom scheme and host, and the origin string they form.
 */
#pragma once

#include <string_view>

namespace morlix::shell {

inline constexpr std::string_view kAppScheme = "morlix";
inline constexpr std::string_view kAppHost = "localhost";
inline constexpr std::string_view kAppOrigin = "morlix://localhost";

}  // namespace morlix::shell
