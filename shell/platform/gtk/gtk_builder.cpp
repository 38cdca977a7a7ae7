#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "downloads.hpp"
#include "gobject_ptr.hpp"
#include "morlix/platform/builder.hpp"
#include "native_window.hpp"
#include "scheme_bridge.hpp"

namespace morlix::platform {
namespace gtk {
namespace {

class RunningApp final : public Application {
 public:
  RunningApp(const AppDescription& description, TaskPool& pool)
      : description_(description), pool_(pool) {}
  const AppDescription& description() const override { return description_; }
  TaskPool& task_pool() override { return pool_; }
  void quit() override {
    quitting_ = true;
    if (gtk_main_level() > 0) gtk_main_quit();
  }
  bool quitting() const noexcept { return quitting_; }

 private:
  const AppDescription& description_;
  TaskPool& pool_;
  bool quitting_ = false;
};

std::string data_folder(const char* base, const std::string& bundle_identifier) {
  gchar* path = g_build_filename(base, bundle_identifier.c_str(), nullptr);
  std::string out(path);
  g_free(path);
  return out;
}

// One web context per kind of data store: persistent (under the user's data folder, named by the
// bundle identifier) or, for incognito windows, in memory only.
GObjectPtr<WebKitWebContext> make_web_context(const AppDescription& app, bool ephemeral,
                                              const std::optional<std::string>& data_directory,
                                              std::list<SchemeRoute>& routes, TaskPool& pool,
                                              const std::string* origin) {
  GObjectPtr<WebKitWebsiteDataManager> manager;
  if (ephemeral) {
    manager = GObjectPtr<WebKitWebsiteDataManager>(webkit_website_data_manager_new_ephemeral());
  } else {
    const std::string data =
        data_directory.value_or(data_folder(g_get_user_data_dir(), app.bundle_identifier));
    const std::string cache = data_folder(g_get_user_cache_dir(), app.bundle_identifier);
    manager = GObjectPtr<WebKitWebsiteDataManager>(webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
  }
  GObjectPtr<WebKitWebContext> context(
      webkit_web_context_new_with_website_data_manager(manager.get()));
  for (const SchemeRegistration& s : app.schemes) {
    routes.push_back(SchemeRoute{s.handler, s.wants_body, &pool});
    register_scheme(context.get(), s.scheme.c_str(), &routes.back());
  }
  handle_downloads(context.get(), origin);
  return context;
}

struct AutomationTarget {
  const AppDescription* app = nullptr;
  std::vector<std::unique_ptr<NativeWindow>>* windows = nullptr;
};

// A WebDriver session drives the first open window, whose view was made for automation.
WebKitWebView* automation_view(WebKitAutomationSession*, gpointer data) {
  const auto* target = static_cast<const AutomationTarget*>(data);
  for (const auto& w : *target->windows) {
    if (w->alive()) return w->web_view();
  }
  return nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  const auto* target = static_cast<const AutomationTarget*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, target->app->product_name.c_str());
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(automation_view), data);
}

class GtkShellBuilder final : public Builder {
 public:
  Builder& setup(SetupStep step) override {
    setup_ = std::move(step);
    return *this;
  }

  std::expected<void, std::string> run(AppDescription app) override {
    if (!gtk_init_check(nullptr, nullptr)) {
      return std::unexpected("cannot open the display (is DISPLAY or WAYLAND_DISPLAY set?)");
    }
    g_set_prgname(app.bundle_identifier.c_str());
    g_set_application_name(app.product_name.c_str());

    // Declared first so it is destroyed last: request tasks may still run while windows close.
    std::list<SchemeRoute> routes;
    auto pool = std::make_unique<TaskPool>(TaskPool::default_size());
    RunningApp running(app, *pool);
    if (setup_) {
      if (auto ok = setup_(running); !ok) return std::unexpected("setup failed: " + ok.error());
    }

    const std::string origin = app.app_scheme + "://" + app.app_host;
    std::vector<std::unique_ptr<NativeWindow>> windows;
    AutomationTarget automation{&app, &windows};
    GObjectPtr<WebKitWebContext> persistent, ephemeral;
    int open = 0;
    for (const WindowConfig& config : app.windows) {
      if (!config.create) continue;
      auto& context = config.incognito ? ephemeral : persistent;
      if (!context) {
        context =
            make_web_context(app, config.incognito, config.data_directory, routes, *pool, &origin);
        if (app.allow_automation) {
          webkit_web_context_set_automation_allowed(context.get(), TRUE);
          g_signal_connect(context.get(), "automation-started", G_CALLBACK(on_automation_started),
                           &automation);
        }
      }
      ++open;
      windows.push_back(
          std::make_unique<NativeWindow>(app, config, context.get(),
                                         WindowHooks{[&open, &running] {
                                                       if (--open == 0) running.quit();
                                                     },
                                                     [&running] { running.quit(); }}));
    }
    if (windows.empty()) return std::unexpected("the configuration creates no window");
    for (auto& w : windows) w->show();

    if (!running.quitting()) gtk_main();

    windows.clear();
    pool.reset();  // finishes the requests in flight before their routes go away
    return {};
  }

 private:
  SetupStep setup_;
};

}  // namespace
}  // namespace gtk

std::unique_ptr<Builder> make_default_builder() { return std::make_unique<gtk::GtkShellBuilder>(); }

}  // namespace morlix::platform
