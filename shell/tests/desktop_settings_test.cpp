// The desktop studio's own settings: the menus' language from the locale and their texts, the
// page zoom's steps and its file, and the instance lock used where there is no session bus.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "menu_texts.hpp"
#include "morlix/platform/instance_lock.hpp"
#include "morlix/platform/zoom.hpp"
#include "zoom_store.hpp"

namespace morlix::shell {
namespace {

namespace fs = std::filesystem;

// Each instance makes its own folder under the system temp directory, named by process id and a
// running counter so two instances in one process never collide. The destructor removes the folder
// and everything inside it.
class TempDir {
 public:
  TempDir()
      : path_(fs::temp_directory_path() / ("morlix-settings-" + std::to_string(::getpid()) + "-" +
                                           std::to_string(counter_++))) {
    // Clears any leftover from an earlier process that had the same id.
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  // Counts instances made in this process. Being inline static, it needs no separate definition.
  static inline int counter_ = 0;
  fs::path path_;
};

TEST(MenuLanguage, FollowsTheLocaleAsThePageDoes) {
  struct Case {
    const char *lc_all, *lc_messages, *lang;
    const char* expected;
  };
  // The first non-empty of LC_ALL, LC_MESSAGES and LANG decides, and only its language part
  // counts, so fr_CA gives fr. A language without menu texts, C, or no value at all gives en.
  const Case cases[] = {
      {nullptr, nullptr, "tr_TR.UTF-8", "tr"},
      {nullptr, nullptr, "fr_FR.UTF-8", "fr"},
      {nullptr, nullptr, "fr_CA", "fr"},
      {nullptr, nullptr, "de_DE.UTF-8", "en"},
      {nullptr, nullptr, "C", "en"},
      {nullptr, nullptr, nullptr, "en"},
      {nullptr, "tr_TR.UTF-8", "fr_FR.UTF-8", "tr"},        // LC_MESSAGES before LANG
      {"fr_FR.UTF-8", "tr_TR.UTF-8", "en_US.UTF-8", "fr"},  // LC_ALL before all
      {"", "", "tr_TR.UTF-8", "tr"},                        // empty ones count as unset
  };
  for (const Case& c : cases) {
    EXPECT_EQ(menu_language_from_locale(c.lc_all, c.lc_messages, c.lang), c.expected)
        << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_messages ? c.lc_messages : "-") << " "
        << (c.lang ? c.lang : "-");
  }
}

TEST(MenuLanguage, EveryLanguageOfTheStudioHasEveryLabel) {
  const auto languages = studio_menu_languages();
  // Every language the studio ships must fill every label, and its about_app text must contain the
  // {app} placeholder.
  for (const char* id : {"en", "tr", "fr"}) {
    const platform::MenuTexts* texts = platform::find_menu_texts(languages, id);
    ASSERT_NE(texts, nullptr) << id;
    const std::string* labels[] = {
        &texts->about,    &texts->services,   &texts->hide,         &texts->hide_others,
        &texts->quit,     &texts->file,       &texts->close_window, &texts->edit,
        &texts->undo,     &texts->redo,       &texts->cut,          &texts->copy,
        &texts->paste,    &texts->select_all, &texts->view,         &texts->full_screen,
        &texts->zoom_in,  &texts->zoom_out,   &texts->actual_size,  &texts->window,
        &texts->minimize, &texts->maximize,   &texts->help,         &texts->about_app};
    for (const std::string* label : labels) EXPECT_FALSE(label->empty()) << id;
    EXPECT_NE(texts->about_app.find("{app}"), std::string::npos) << id;
  }
  // A language with no texts yields nullptr rather than falling back to English.
  EXPECT_EQ(platform::find_menu_texts(languages, "de"), nullptr);
}

TEST(Zoom, StepsWalkTheTableFromAnyLevel) {
  struct Case {
    double level;
    int direction;
    double expected;
  };
  // A step moves to the next entry of a fixed zoom table. A level between entries goes to its
  // neighbour in that direction, so 1.05 goes up to 1.1 and down to 1.0. The ends stay put. Levels
  // beyond the ends are pulled to them first, so 9.0 down gives 2.5. 1.0999999 up gives 1.25, so a
  // level just under 1.1 is taken as 1.1.
  const Case cases[] = {
      {1.0, +1, 1.1}, {1.0, -1, 0.9}, {1.1, -1, 1.0},  {1.05, +1, 1.1}, {1.05, -1, 1.0},
      {3.0, +1, 3.0}, {0.5, -1, 0.5}, {0.1, +1, 0.67}, {9.0, -1, 2.5},  {1.0999999, +1, 1.25},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(platform::zoom_step(c.level, c.direction), c.expected)
        << c.level << " " << c.direction;
  }
  // Non-finite levels fall back to 1.0 rather than to either end of the table.
  EXPECT_DOUBLE_EQ(platform::clamp_zoom(std::numeric_limits<double>::quiet_NaN()), 1.0);
  EXPECT_DOUBLE_EQ(platform::clamp_zoom(std::numeric_limits<double>::infinity()), 1.0);
}

TEST(ZoomStore, LivesInTheStudiosConfigurationFolder) {
  // An absolute config folder is used as given. A missing or relative one falls back to
  // home/.config. With neither usable, the path is empty, and both load and save refuse an empty
  // path.
  EXPECT_EQ(zoom_file("app.morlix.studio", "/c", "/h"), fs::path("/c/app.morlix.studio/zoom"));
  EXPECT_EQ(zoom_file("app.morlix.studio", nullptr, "/h"),
            fs::path("/h/.config/app.morlix.studio/zoom"));
  EXPECT_EQ(zoom_file("app.morlix.studio", "relative", "/h"),
            fs::path("/h/.config/app.morlix.studio/zoom"));
  EXPECT_EQ(zoom_file("app.morlix.studio", "", nullptr), fs::path());
  EXPECT_FALSE(load_zoom(fs::path()).has_value());
  EXPECT_FALSE(save_zoom(fs::path(), 1.5));
}

TEST(ZoomStore, KeepsALevelAcrossRuns) {
  TempDir dir;
  const fs::path file = zoom_file("app.morlix.studio", dir.path().c_str(), nullptr);
  EXPECT_FALSE(load_zoom(file).has_value());  // nothing stored yet
  // save_zoom must create the app.morlix.studio folder itself; TempDir made only its parent.
  ASSERT_TRUE(save_zoom(file, 1.25));
  EXPECT_EQ(load_zoom(file), 1.25);
  ASSERT_TRUE(save_zoom(file, 0.67));
  EXPECT_EQ(load_zoom(file), 0.67);
  // Only the file itself is left: no partial files beside it.
  int entries = 0;
  // After two saves the folder must hold just the zoom file, so nothing used while writing is left
  // behind.
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(file.parent_path())) ++entries;
  EXPECT_EQ(entries, 1);
}

TEST(ZoomStore, ReadsNothingFromAFileThatHoldsNoLevel) {
  TempDir dir;
  const fs::path file = dir.path() / "zoom";
  // Each of these is rejected: empty, not a number, trailing junk, zero or negative, non-finite,
  // or more than one number. The single number followed by a newline below is accepted.
  for (const char* text : {"", "abc", "1.5x", "-2", "0", "nan", "inf", "1.5 2"}) {
    std::ofstream(file, std::ios::trunc) << text;
    EXPECT_FALSE(load_zoom(file).has_value()) << text;
  }
  std::ofstream(file, std::ios::trunc) << "1.1\n";
  EXPECT_EQ(load_zoom(file), 1.1);
}

TEST(InstanceLock, OnlyOneHolderAtATimeAndFreedWithIt) {
  TempDir dir;
  // The runtime folder does not exist yet, so taking the lock must create it.
  const fs::path file = dir.path() / "runtime" / "app.instance";
  {
    platform::InstanceLock first(file);
    EXPECT_EQ(first.state(), platform::InstanceLock::State::taken);
    // A second holder in the same process is refused, so the lock works between objects and not
    // only between processes.
    platform::InstanceLock second(file);
    EXPECT_EQ(second.state(), platform::InstanceLock::State::held_elsewhere);
  }
  // Destroying both locks freed the file, so a new lock is taken again.
  platform::InstanceLock after(file);
  EXPECT_EQ(after.state(), platform::InstanceLock::State::taken);
  // A folder that cannot be created gives unavailable, which is distinct from held_elsewhere.
  platform::InstanceLock nowhere("/proc/no-such-folder/app.instance");
  EXPECT_EQ(nowhere.state(), platform::InstanceLock::State::unavailable);
}

TEST(InstanceLock, ABusIsKnownByItsAddressOrItsSocket) {
  TempDir dir;
  // A non-empty bus address is enough on its own. Otherwise the runtime folder must be absolute
  // and hold a socket named bus; a regular file of that name does not count.
  EXPECT_TRUE(platform::session_bus_known("unix:path=/run/user/1000/bus", nullptr));
  EXPECT_FALSE(platform::session_bus_known(nullptr, nullptr));
  EXPECT_FALSE(platform::session_bus_known("", dir.path().c_str()));
  EXPECT_FALSE(platform::session_bus_known(nullptr, "relative"));
  std::ofstream(dir.path() / "bus") << "not a socket";
  EXPECT_FALSE(platform::session_bus_known(nullptr, dir.path().c_str()));
}

}  // namespace
}  // namespace morlix::shell
