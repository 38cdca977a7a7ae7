#include "run.hpp"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "api_origin_handler.hpp"
#include "api_route.hpp"
#include "app_origin.hpp"
#include "download_notice_texts.hpp"
#include "dropped_photo.hpp"
#include "fatal.hpp"
#include "generated_context.hpp"
#include "menu_texts.hpp"
#include "named_thread.hpp"
#include "page_policy.hpp"
#include "zoom_store.hpp"

namespace morlix::shell {
namespace {

[[noreturn]] void fail_start(const std::string& message) {
  report_fatal("main", message);
  std::fflush(nullptr);
  std::_Exit(kStartupFailureStatus);
}

}  // namespace

bool automation_requested() {
  const char* value = std::getenv(kAutomationVariable);
  return value != nullptr && std::string_view(value) == "1";
}

StartParts default_start_parts() {
  return {platform::make_default_builder, embedded_asset_store(), create_generated_context};
}

void run() { run_with(default_start_parts()); }

platform::AppDescription describe_app(std::shared_ptr<const Context> context) {
  platform::AppDescription d;
  d.product_name = context->config.product_name;
  d.bundle_identifier = context->config.bundle_identifier;
  d.about = {context->package.name, context->package.version.text(), context->package.description,
             context->package.authors};
  d.window_icon = context->default_window_icon;
  d.windows = context->config.windows;
  d.app_scheme = std::string(kAppScheme);
  d.app_host = std::string(kAppHost);
  d.allow_automation = automation_requested();
  d.page_policy = studio_page_policy();
  d.download_notice = fallback_notice_texts();
  d.notice_texts_channel = std::string(kNoticeTextsChannel);
  d.menu_languages = studio_menu_languages();
  d.menu_language = menu_language_from_locale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"),
                                              std::getenv("LANG"));
  d.language_channel = std::string(kLanguageChannel);
  const std::filesystem::path zoom = zoom_file(context->config.bundle_identifier,
                                               std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
  d.load_zoom = [zoom] { return load_zoom(zoom); };
  d.save_zoom = [zoom](double level) { save_zoom(zoom, level); };
  d.already_running_message =
      "The studio is already running. Without a D-Bus session bus its window cannot be brought "
      "forward: switch to it, or close it before starting the studio again.";
  d.dropped_file_script = std::string(kDroppedPhotoScript);
  d.dropped_file_max_bytes = kDroppedFileMaxBytes;
  // Measured under Xvfb (tools/bench.d/desktop-start-bench.sh and the idle check of the desktop
  // road): software painting starts sooner and keeps an animating editor far cheaper.
  d.accelerated_compositing = false;
  // Request tasks keep the context alive for as long as they run.
  std::shared_ptr<const AssetStore> store(context, &context->assets);
  auto api = std::make_shared<InProcessApi>(desktop_job_service());
  d.schemes.push_back({std::string(kAppScheme),
                       make_app_origin_handler(std::move(store), std::move(api)),
                       wants_request_body});
  return d;
}

namespace {

void limit_web_process_malloc_arenas() {
  // Each played video starts decoder threads in the web process, and glibc gives threads their
  // own malloc arenas that it never hands back: the process grew by ~12 MB per played video with
  // no end (measured over ten renders). Two arenas levelled it off, but on a loaded two-core
  // share it still rose by 58-131 MB over ten renders (146 MB on the way); one arena kept it to
  // 65-87 MB (103 MB on the way). Child processes read this at their start; the user's own
  // setting wins.
  setenv("MALLOC_ARENA_MAX", "1", /*overwrite=*/0);
}

}  // namespace

void run_with(StartParts parts) {
  limit_web_process_malloc_arenas();
  std::unique_ptr<platform::Builder> builder = parts.make_builder();
  builder->setup([](platform::Application&) -> std::expected<void, std::string> { return {}; });

  std::optional<Context> created;
  auto worker = NamedThread::spawn(
      kContextThreadName, kContextThreadStack,
      [&created, assets = parts.assets, create = std::move(parts.create_context)] {
        created.emplace(create(assets));
      });
  if (!worker) {
    fail_start("unable to create thread with 8MiB stack: " + worker.error().message() +
               " (os error " + std::to_string(worker.error().value()) + ")");
  }
  if (!worker->join() || !created) {
    std::fputs("the generated context failed during its creation\n", stderr);
    std::fflush(nullptr);
    std::_Exit(kStartupFailureStatus);
  }

  auto context = std::make_shared<const Context>(std::move(*created));
  created.reset();
  if (auto ran = builder->run(describe_app(std::move(context))); !ran) {
    fail_start("building the application failed: " + ran.error());
  }
}

}  // namespace morlix::shell
