#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "downloads.hpp"
#include "gobject_ptr.hpp"
#include "morlix/platform/builder.hpp"
#include "morlix/platform/instance_lock.hpp"
#include "native_window.hpp"
#include "scheme_bridge.hpp"

namespace morlix::platform {
namespace gtk {
namespace {

class RunningApp final : public Application {
 public:
  RunningApp(const AppDescription& description, TaskPool& pool, std::function<void()> quit)
      : description_(description), pool_(pool), quit_(std::move(quit)) {}
  const AppDescription& description() const override { return description_; }
  TaskPool& task_pool() override { return pool_; }
  void quit() override {
    if (!quitting_) quit_();
  }
  void mark_quitting() noexcept { quitting_ = true; }

 private:
  const AppDescription& description_;
  TaskPool& pool_;
  std::function<void()> quit_;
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
                                              std::list<SchemeRoute>& routes, TaskPool& pool) {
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
  handle_downloads(context.get(), &app.page_policy);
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

// The running studio inside a GtkApplication named by the bundle identifier: the first launch
// builds the windows; a later launch only asks it to bring them to the front, and ends.
class Session {
 public:
  Session(const AppDescription& app, SetupStep& setup) : app_(app), setup_(setup) {}
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session() {
    windows_.clear();
    pool_.reset();  // finishes the requests in flight before their routes go away
  }

  // `unique`: whether the session bus keeps this the one running instance.
  std::expected<void, std::string> run(bool unique) {
    const auto flags = unique ? G_APPLICATION_DEFAULT_FLAGS : G_APPLICATION_NON_UNIQUE;
    application_ =
        GObjectPtr<GtkApplication>(gtk_application_new(app_.bundle_identifier.c_str(), flags));
    g_signal_connect_swapped(application_.get(), "activate",
                             G_CALLBACK(+[](Session* self) { self->activate(); }), this);
    const int status = g_application_run(G_APPLICATION(application_.get()), 0, nullptr);
    if (!failure_.empty()) return std::unexpected(failure_);
    if (status != 0) return std::unexpected("the application did not start");
    return {};
  }

 private:
  void activate() {
    if (started_) {
      for (auto& w : windows_) {
        if (w->alive()) {
          w->present();
          break;
        }
      }
      return;
    }
    started_ = true;
    if (auto built = build_windows(); !built) {
      failure_ = built.error();
      quit();
    }
  }

  std::expected<void, std::string> build_windows() {
    pool_ = std::make_unique<TaskPool>(TaskPool::default_size());
    running_ = std::make_unique<RunningApp>(app_, *pool_, [this] { quit(); });
    if (setup_) {
      if (auto ok = setup_(*running_); !ok) return std::unexpected("setup failed: " + ok.error());
    }
    for (const WindowConfig& config : app_.windows) {
      if (!config.create) continue;
      auto& context = config.incognito ? ephemeral_ : persistent_;
      if (!context) context = make_context(config);
      ++open_;
      windows_.push_back(std::make_unique<NativeWindow>(application_.get(), app_, config,
                                                        context.get(),
                                                        WindowHooks{[this] {
                                                                      if (--open_ == 0) quit();
                                                                    },
                                                                    [this] { quit(); }}));
    }
    if (windows_.empty()) return std::unexpected("the configuration creates no window");
    for (auto& w : windows_) w->show();
    return {};
  }

  GObjectPtr<WebKitWebContext> make_context(const WindowConfig& config) {
    GObjectPtr<WebKitWebContext> context =
        make_web_context(app_, config.incognito, config.data_directory, routes_, *pool_);
    if (app_.allow_automation) {
      webkit_web_context_set_automation_allowed(context.get(), TRUE);
      g_signal_connect(context.get(), "automation-started", G_CALLBACK(on_automation_started),
                       &automation_);
    }
    return context;
  }

  void quit() {
    if (running_) running_->mark_quitting();
    g_application_quit(G_APPLICATION(application_.get()));
  }

  const AppDescription& app_;
  SetupStep& setup_;
  // Declared first so it is destroyed last: request tasks may still run while windows close.
  std::list<SchemeRoute> routes_;
  std::unique_ptr<TaskPool> pool_;
  std::unique_ptr<RunningApp> running_;
  GObjectPtr<GtkApplication> application_;
  GObjectPtr<WebKitWebContext> persistent_, ephemeral_;
  std::vector<std::unique_ptr<NativeWindow>> windows_;
  AutomationTarget automation_{&app_, &windows_};
  std::string failure_;
  int open_ = 0;
  bool started_ = false;
};

class GtkShellBuilder final : public Builder {
 public:
  Builder& setup(SetupStep step) override {
    setup_ = std::move(step);
    return *this;
  }

  std::expected<void, std::string> run(AppDescription app) override {
    // WebDriver sessions each start their own studio.
    bool unique = !app.allow_automation;
    // Without a session bus, asking for one may launch a bus through the X display and wait on
    // it (GTK's accessibility bridge asks while it starts): a lock file keeps the one instance
    // instead, and the bus is left alone. Every instance holds the lock, so that a launch
    // without a bus also finds one that started with it.
    std::optional<InstanceLock> lock;
    if (unique) {
      lock.emplace(std::string(g_get_user_runtime_dir()) + "/" + app.bundle_identifier +
                   ".instance");
    }
    if (unique && !session_bus_known(std::getenv("DBUS_SESSION_BUS_ADDRESS"),
                                     std::getenv("XDG_RUNTIME_DIR"))) {
      if (lock->state() == InstanceLock::State::held_elsewhere) {
        std::fprintf(stderr, "%s\n", app.already_running_message.c_str());
        return {};
      }
      unique = false;
      setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
      setenv("NO_AT_BRIDGE", "1", 0);
    }
    // The window's class, both its parts, is the bundle identifier: the desktop entry names it
    // as StartupWMClass, so docks match the window to its entry. GTK sets the class's second
    // part while it starts, so it is named again after.
    g_set_prgname(app.bundle_identifier.c_str());
    if (!gtk_init_check(nullptr, nullptr)) {
      return std::unexpected("cannot open the display (is DISPLAY or WAYLAND_DISPLAY set?)");
    }
    gdk_set_program_class(app.bundle_identifier.c_str());
    g_set_application_name(app.product_name.c_str());
    Session session(app, setup_);
    return session.run(unique);
  }

 private:
  SetupStep setup_;
};

}  // namespace
}  // namespace gtk

std::unique_ptr<Builder> make_default_builder() { return std::make_unique<gtk::GtkShellBuilder>(); }

}  // namespace morlix::platform
