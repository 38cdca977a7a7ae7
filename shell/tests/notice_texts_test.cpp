// The download notice's texts: how their placeholders are filled and which texts a page may give.
#include "morlix/platform/notice_texts.hpp"

#include <gtest/gtest.h>

#include <string>

namespace morlix::platform {
namespace {

// Each case gives a template, the file and reason values, and the expected text; placeholders are
// filled in one pass, so substituted text is never scanned again, and in "{{file}}" only the inner
// placeholder is replaced.
TEST(NoticeTexts, FillsEachPlaceholderOnceAndLeavesTheRest) {
  const struct {
    const char* text;
    const char* file;
    const char* reason;
    const char* out;
  } cases[] = {
      {"Saved \"{file}\".", "AC_DC.mp4", "", "Saved \"AC_DC.mp4\"."},
      {"\"{file}\" kaydedilemedi: {reason}", "a.mp4", "disk full",
       "\"a.mp4\" kaydedilemedi: disk full"},
      // A value is never read for placeholders of its own.
      {"{file}: {reason}", "{reason}.mp4", "{file}", "{reason}.mp4: {file}"},
      // Unknown or broken placeholders stay as written.
      {"{folder} {file", "x", "", "{folder} {file"},
      {"{{file}}", "x", "", "{x}"},
      {"{file}{file}", "ab", "", "abab"},
      {"", "x", "y", ""},
      {"no placeholder", "x", "y", "no placeholder"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fill_placeholders(c.text, {{"file", c.file}, {"reason", c.reason}}), c.out) << c.text;
  }
}

// Each refused set differs from good in one text only: saved or save_failed without {file}, a
// blank or empty text, a control character, or a text longer than kNoticeTextMaxBytes.
TEST(NoticeTexts, TakesOnlyWholeShowableSets) {
  const DownloadNoticeTexts good{
      "\"{file}\" enregistré dans {folder}.", "Impossible d'enregistrer \"{file}\" : {reason}",
      "Ouvrir le dossier Téléchargements", "Impossible d'ouvrir le dossier : {reason}"};
  // An accepted set comes back unchanged.
  ASSERT_EQ(checked_notice_texts(good), good);

  const struct {
    const char* why;
    DownloadNoticeTexts texts;
  } refused[] = {
      {"saved without the file",
       {"Saved.", good.save_failed, good.open_folder, good.folder_failed}},
      {"failure without the file",
       {good.saved, "Failed: {reason}", good.open_folder, good.folder_failed}},
      {"blank button", {good.saved, good.save_failed, "   ", good.folder_failed}},
      {"empty folder failure", {good.saved, good.save_failed, good.open_folder, ""}},
      {"line break", {good.saved, good.save_failed, "Open\nFolder", good.folder_failed}},
      {"escape character", {good.saved, good.save_failed, "Open \x1b[31m", good.folder_failed}},
      {"too long",
       {good.saved + std::string(kNoticeTextMaxBytes, 'x'), good.save_failed, good.open_folder,
        good.folder_failed}},
  };
  for (const auto& r : refused) EXPECT_FALSE(checked_notice_texts(r.texts)) << r.why;
}

}  // namespace
}  // namespace morlix::platform
