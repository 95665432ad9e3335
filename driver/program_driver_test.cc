#include "driver/program_driver.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "driver/batch_print.h"
#include "records/print_settings.h"
#include "testing/run_program.h"
#include "testing/scripted_backend.h"
#include "testing/temp_dir.h"

namespace vellip {
namespace {

using testing::runVellip;

TEST(CommandLine, FillsTheFileListAndTheOutputPath) {
  printSettings = initialPrintSettings();
  // The answer is an optional error message, so false means that the names were taken.
  EXPECT_FALSE(applyCommandLine({"*.txt"}));
  EXPECT_STREQ(printSettings.fileLines[0], "*.txt");
  EXPECT_EQ(printSettings.sendTo, Printer);
  EXPECT_STREQ(printSettings.outputPath, "PRN");

  // Exactly the limits of the two fields, 72 and 80; one character more is refused.
  std::string list(72, 'f'), path(80, 'o');
  EXPECT_FALSE(applyCommandLine({list, path}));
  EXPECT_EQ(printSettings.fileLines[0], list);
  EXPECT_EQ(printSettings.outputPath, path);
  EXPECT_EQ(printSettings.sendTo, File);
}

// Names stand in the form as they are on disk; a field holds as many characters as fit its cells,
// a wide one taking two.
TEST(CommandLine, NamesStandAsTheyAreAndFitByTheCellsTheyTake) {
  printSettings = initialPrintSettings();
  std::string accents, wide;
  for (int i = 0; i < 72; ++i) accents += "é";  // 144 bytes, 72 characters: they fit
  for (int i = 0; i < 40; ++i) wide += "日";    // 80 cells
  EXPECT_FALSE(applyCommandLine({accents, "日本.prn"}));
  EXPECT_EQ(printSettings.fileLines[0], accents);
  EXPECT_STREQ(printSettings.outputPath, "日本.prn");
  EXPECT_FALSE(applyCommandLine({"caf\xE9.txt"}));  // no UTF-8: its bytes
  EXPECT_STREQ(printSettings.fileLines[0], "caf\xE9.txt");
  EXPECT_EQ(applyCommandLine({wide}), "The file list is longer than 72 characters: " + wide);
  EXPECT_EQ(applyCommandLine({"a", wide}), std::nullopt);
}

// A first argument that, taken whole, names a file is that one file, quoted in the line; one that
// names nothing is a list as typed.
TEST(CommandLine, AFirstArgumentNamingAFileWithABlankStandsQuoted) {
  testing::TempDir dir;
  dir.write("my notes.txt", "n\n");
  char* here = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  struct Case {
    std::vector<std::string> names;
    const char* line;
    std::vector<std::string> more;
  } cases[] = {
      {{"my notes.txt"}, "\"my notes.txt\"", {}},
      {{"my notes.txt", "out.prn"}, "\"my notes.txt\"", {}},
      {{"my *.txt"}, "\"my *.txt\"", {}},
      {{"a.txt b.txt"}, "a.txt b.txt", {}},
  };
  for (const Case& c : cases) {
    printSettings = initialPrintSettings();
    EXPECT_FALSE(applyCommandLine(c.names));
    EXPECT_STREQ(printSettings.fileLines[0], c.line);
    EXPECT_EQ(moreFiles, c.more);
  }
  dir.write(std::string(70, 'w') + " x", "w\n");  // its quotes do not fit the line
  printSettings = initialPrintSettings();
  EXPECT_FALSE(applyCommandLine({std::string(70, 'w') + " x"}));
  EXPECT_STREQ(printSettings.fileLines[0], "");
  EXPECT_EQ(moreFiles, std::vector<std::string>{std::string(70, 'w') + " x"});
  EXPECT_EQ(fileListTokens(), std::vector<std::string>{std::string(70, 'w') + " x"});
  moreFiles.clear();
  ASSERT_EQ(chdir(here), 0);
  std::free(here);
}

// More than two names are all files, as the shell expands a pattern: they fill the lines in
// order, and from the first that does not fit on, the rest are kept beyond the lines.
TEST(CommandLine, MoreThanTwoNamesAreAllFilesFillingTheLines) {
  std::string n20(20, 'n'), n72(72, 'w');
  struct Case {
    std::vector<std::string> names;
    std::vector<std::string> lines;
    std::vector<std::string> more;
  } cases[] = {
      {{"a", "b", "c"}, {"a b c", "", ""}, {}},
      {{n20, n20, n20, n20, "x"}, {n20 + " " + n20 + " " + n20, n20 + " x", ""}, {}},
      {{n72, n72, n72, n72, "y"}, {n72, n72, n72}, {n72, "y"}},
      // A name with a blank or a comma stands quoted; one that no quotes can hold, or whose
      // quotes do not fit, is kept beyond the lines with the rest.
      {{"a", "my file.txt", "b,c", "d"}, {"a \"my file.txt\" \"b,c\" d", "", ""}, {}},
      {{"say \"hi\".txt", "it's here", "x"}, {"'say \"hi\".txt' \"it's here\" x", "", ""}, {}},
      {{"a", "both ' and \"", "b"}, {"a", "", ""}, {"both ' and \"", "b"}},
      {{"a", "tab\there", "b"}, {"a", "", ""}, {"tab\there", "b"}},
      {{std::string(71, 'q') + " ", "a", "b"}, {"", "", ""}, {std::string(71, 'q') + " ", "a", "b"}},
      {{"a", std::string(73, 'l'), "b"}, {"a", "", ""}, {std::string(73, 'l'), "b"}},
      // Names as they are, a wide character taking two cells of a line.
      {{"a", "r\u00e9sum\u00e9", "\u65e5", "b"}, {"a r\u00e9sum\u00e9 \u65e5 b", "", ""}, {}},
      {{testing::repeated(35, "日"), "ab", "c"}, {testing::repeated(35, "日"), "ab c", ""}, {}},
  };
  for (const Case& c : cases) {
    printSettings = initialPrintSettings();
    moreFiles = {"left from before"};
    EXPECT_FALSE(applyCommandLine(c.names));
    for (int line = 0; line < FileLineCount; ++line) EXPECT_EQ(printSettings.fileLines[line], c.lines[line]);
    EXPECT_EQ(moreFiles, c.more);
    EXPECT_EQ(printSettings.sendTo, Printer) << "none of them is the output";
    std::vector<std::string> all = fileListTokens();
    EXPECT_EQ(all, c.names) << "the run takes every name, in order";
  }
  moreFiles.clear();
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
  // In the second case the file list is fine and the path too long, and still the list must stay
  // empty: both lengths are checked before either field is written.
  for (const Case& c : cases) {
    printSettings = initialPrintSettings();
    auto error = applyCommandLine({c.list, c.path});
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
  EXPECT_EQ(version.out, versionText());
  EXPECT_TRUE(version.out.starts_with("VELLIP 3.1\nLicense GPL-2.0-or-later: ")) << version.out;

  auto longList = runVellip({.args = {std::string(73, 'f')}});
  EXPECT_EQ(longList.status, 2);
  EXPECT_TRUE(longList.err.starts_with("vellip: The file list is longer than 72 characters")) << longList.err;

  auto unknown = runVellip({.args = {"--frobnicate"}});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_TRUE(unknown.err.starts_with("vellip: unknown option --frobnicate")) << unknown.err;

  // Options may follow the names; "--" ends them.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-h"}, {"a.txt", "b.txt", "--help"}}) {
    auto help = runVellip({.args = args});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, helpText());
  }
  // The printer's queue is a setting of the screen too.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"-P", "office", "--version"},
                                               {"-Poffice", "--version"},
                                               {"--printer=office", "--version"},
                                               {"--printer", "office", "--version"}}) {
    auto queue = runVellip({.args = args});
    EXPECT_EQ(queue.status, 0) << args[0] << ": " << queue.err;
    EXPECT_EQ(queue.out, versionText());
  }
  auto noQueue = runVellip({.args = {"a.txt", "-P"}});
  EXPECT_EQ(noQueue.status, 2);
  EXPECT_TRUE(noQueue.err.starts_with("vellip: option requires an argument -- 'P'\n")) << noQueue.err;
  auto noPrinter = runVellip({.args = {"--printer"}});
  EXPECT_EQ(noPrinter.status, 2);
  EXPECT_TRUE(noPrinter.err.starts_with("vellip: option '--printer' requires an argument\n"))
      << noPrinter.err;

  auto named = runVellip({.args = {"a.txt", "--", "--help", "-x"}});
  EXPECT_EQ(named.status, 1) << "a screen was asked for, with three file names";
  EXPECT_EQ(named.out.find("Usage"), std::string::npos);
}

// What goes to a standard output that nobody reads any more (here a FIFO whose only reader has
// closed it before the program starts) ends the program as SIGPIPE ends other tools, silently.
TEST(Program, AStandardOutputNobodyReadsEndsItAsABrokenPipe) {
  testing::TempDir dir;
  for (const char* args : {"--help", "--version", "--list-options"}) {
    auto run = testing::runProgram(
        "/bin/bash", {.args = {"-c", "rm -f p; mkfifo p; exec 5<>p 6>p 5<&-; " + std::string(VELLIP_BINARY) +
                                         " " + args + " >&6; echo $?"},
                      .directory = dir.path()});
    EXPECT_EQ(run.out, "141\n") << args;
    EXPECT_EQ(run.err, "") << args;
  }
}

}  // namespace
}  // namespace vellip
