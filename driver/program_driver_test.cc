#include "driver/program_driver.h"

#include <gtest/gtest.h>

#include <string>

#include "settings/print_settings.h"
#include "testing/run_program.h"

namespace vellip {
namespace {

using testing::runVellip;

TEST(CommandLine, FillsTheFileListAndTheOutputPath) {
  printSettings = initialPrintSettings();
  const char* one[] = {"vellip", "*.txt"};
  EXPECT_FALSE(applyCommandLine(2, one));
  EXPECT_STREQ(printSettings.fileLines[0], "*.txt");
  EXPECT_EQ(printSettings.sendTo, Printer);
  EXPECT_STREQ(printSettings.outputPath, "PRN");

  std::string list(72, 'f'), path(80, 'o');
  const char* three[] = {"vellip", list.c_str(), path.c_str(), "ignored"};
  EXPECT_FALSE(applyCommandLine(4, three));
  EXPECT_EQ(printSettings.fileLines[0], list);
  EXPECT_EQ(printSettings.outputPath, path);
  EXPECT_EQ(printSettings.sendTo, File);
}

TEST(CommandLine, NamesBecomeTextAsTheScreenShowsIt) {
  printSettings = initialPrintSettings();
  std::string accents;
  for (int i = 0; i < 72; ++i) accents += "\xC3\xA9";  // 144 bytes, 72 characters: they fit
  const char* argv[] = {"vellip", accents.c_str(), "\xE6\x97\xA5\xE6\x9C\xAC.prn"};
  EXPECT_FALSE(applyCommandLine(3, argv));
  EXPECT_EQ(printSettings.fileLines[0], std::string(72, '\x82'));
  EXPECT_STREQ(printSettings.outputPath, "??.prn");
}

TEST(CommandLine, RefusesArgumentsLongerThanTheirFieldsAndChangesNothing) {
  std::string list(73, 'f'), path(81, 'o');
  struct Case {
    const char* list;
    const char* path;
    const char* message;
  } cases[] = {
      {list.c_str(), "out", "The file list is longer than 72 characters: "},
      {"a.txt", path.c_str(), "The output path is longer than 80 characters: "},
  };
  for (const Case& c : cases) {
    printSettings = initialPrintSettings();
    const char* argv[] = {"vellip", c.list, c.path};
    auto error = applyCommandLine(3, argv);
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->starts_with(c.message)) << *error;
    EXPECT_STREQ(printSettings.fileLines[0], "");
    EXPECT_STREQ(printSettings.outputPath, "PRN");
    EXPECT_EQ(printSettings.sendTo, Printer);
  }
}

TEST(Program, VersionAndUsageErrors) {
  auto version = runVellip({.args = {"--version"}});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "VELLIP 3.1\n");

  auto longList = runVellip({.args = {std::string(73, 'f')}});
  EXPECT_EQ(longList.status, 2);
  EXPECT_TRUE(longList.err.starts_with("vellip: The file list is longer than 72 characters")) << longList.err;

  auto unknown = runVellip({.args = {"--frobnicate"}});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_TRUE(unknown.err.starts_with("vellip: unknown option --frobnicate")) << unknown.err;
}

}  // namespace
}  // namespace vellip
