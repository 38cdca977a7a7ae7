#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "morlix/platform/app_description.hpp"
#include "morlix/platform/task_pool.hpp"

namespace morlix::platform {

// The running application as the setup step sees it.
class Application {
 public:
  virtual ~Application() = default;
  virtual const AppDescription& description() const = 0;
  virtual TaskPool& task_pool() = 0;
  // Ends the event loop; run() then returns.
  virtual void quit() = 0;
};

using SetupStep = std::function<std::expected<void, std::string>(Application&)>;

// Builds the application (standard menu, windows, private schemes) and runs its event loop.
class Builder {
 public:
  virtual ~Builder() = default;
  // Runs once after the application object exists, before any window is created.
  virtual Builder& setup(SetupStep step) = 0;
  // Returns when the last window has closed or Quit was chosen; an error when building failed.
  virtual std::expected<void, std::string> run(AppDescription description) = 0;
};

// The builder of this platform's backend, with the standard menu and no setup step.
std::unique_ptr<Builder> make_default_builder();

}  // namespace morlix::platform
