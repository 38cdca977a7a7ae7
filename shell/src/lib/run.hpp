#pragma once

#include <functional>
#include <memory>

#include "asset_store.hpp"
#include "context.hpp"
#include "morlix/platform/builder.hpp"

namespace morlix::shell {

inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;
inline constexpr const char* kContextThreadName = "create-context";
inline constexpr int kStartupFailureStatus = 101;
// Set to "1" by the end-to-end tests, whose WebDriver then drives the main window.
inline constexpr const char* kAutomationVariable = "MORLIX_STUDIO_AUTOMATION";

bool automation_requested();

// Starts the studio: builds the compiled-in context on a worker thread, then runs the shell until
// the last window closes. Start-up failures end the process with status 101.
void run();

// The parts run() is made of; tests swap in a failing context or builder.
struct StartParts {
  std::function<std::unique_ptr<platform::Builder>()> make_builder;
  AssetStore assets;
  std::function<Context(AssetStore)> create_context;
};
StartParts default_start_parts();
void run_with(StartParts parts);

// What the shell platform is asked to build from the context.
platform::AppDescription describe_app(std::shared_ptr<const Context> context);

}  // namespace morlix::shell
