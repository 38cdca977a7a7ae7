#pragma once

#include <filesystem>

namespace morlix::platform {

// The folder holding the running executable; empty when the system does not say.
std::filesystem::path executable_directory();

}  // namespace morlix::platform
