// The real program and its configuration file: the start-up question when the file is missing,
// F5 and the option editor saving their blocks, a restart finding everything as it was left,
// AbortEdit undoing a copy, and the batch mode reading the stored values.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "records/configuration_file.h"
#include "records/print_option.h"
#include "records/print_settings.h"
#include "testing/run_program.h"
#include "testing/temp_dir.h"
#include "testing/tmux_session.h"

namespace vellip {
namespace {

using testing::readFile;
using testing::Tmux;
using testing::waitForFile;

std::int16_t at16(const std::string& bytes, std::size_t at) {
  return static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                   static_cast<std::uint8_t>(bytes[at + 1]) << 8);
}

constexpr std::size_t OptionsFlag = 2, SettingsFlag = 4, HeadingsAt = 2696;

// A copy of the program in a directory of its own: VELLIP.CFG is looked for beside it.
class StoredOptions : public ::testing::Test {
 protected:
  void SetUp() override {
    printOptions = BuiltInOptions;
    printSettings = initialPrintSettings();
    program = dir / "vellip";
    std::filesystem::copy_file(VELLIP_BINARY, program);
    config = dir / "VELLIP.CFG";
  }
  void TearDown() override {
    printOptions = BuiltInOptions;
    printSettings = initialPrintSettings();
  }
  void start(Tmux& tmux) {
    tmux.start("cd " + testing::shellQuote(dir.path()) + " && SHELL=/bin/sh " + program + "; sleep 60");
  }
  void writeConfig(std::int16_t optionsFlag, std::int16_t settingsFlag) {
    ConfigurationImage image = configurationImage(optionsFlag, settingsFlag);
    dir.write("VELLIP.CFG", std::string(image.begin(), image.end()));
  }
  testing::TempDir dir;
  std::string program, config;
};

// The user's own file, with HOME in a temporary directory: the first start asks nothing, F5 and the
// option editor save there, and a start from another directory finds it without a question.
TEST_F(StoredOptions, SavedDefaultsAndOptionsAreThereAfterARestartFromAnywhere) {
  if (!testing::haveTmux()) GTEST_SKIP() << "tmux is not installed";
  testing::TempDir home, elsewhere;
  const std::string userFile = home / ".config/vellip/VELLIP.CFG";
  auto startIn = [&](Tmux& tmux, const std::string& where) {
    tmux.start("cd " + testing::shellQuote(where) + " && env -u XDG_CONFIG_HOME HOME=" +
               testing::shellQuote(home.path()) + " SHELL=/bin/sh " + program + "; sleep 60");
  };
  {
    Tmux tmux;
    startIn(tmux, dir.path());
    // The first start asks nothing: the built-in values stand.
    ASSERT_TRUE(tmux.waitFor("F10 PrintFiles")) << tmux.screen();
    EXPECT_EQ(tmux.screen().find("not found"), std::string::npos) << tmux.screen();
    tmux.literal(testing::leftClick(14, 22));  // Sheet headings
    tmux.keys("n F5");
    // The save goes to the user's file.
    ASSERT_TRUE(tmux.waitFor("vellip/VELLIP.CFG  Press a key")) << tmux.screen();
    EXPECT_NE(tmux.screen().find("Hey! Saved in ..."), std::string::npos) << tmux.screen();
    tmux.keys("Enter");
    ASSERT_TRUE(tmux.waitWhile("Saved in")) << tmux.screen();
    std::string file = readFile(userFile);
    ASSERT_EQ(file.size(), ConfigurationFileSize + ListingBlockSize);  // the layout and the listing block
    EXPECT_EQ(at16(file, 0), 30);
    EXPECT_EQ(at16(file, OptionsFlag), 0);
    EXPECT_EQ(at16(file, SettingsFlag), 1);
    EXPECT_EQ(at16(file, HeadingsAt), 0);
    EXPECT_EQ(std::filesystem::status(home / ".config/vellip").permissions(),
              std::filesystem::perms::owner_all);
    EXPECT_FALSE(std::filesystem::exists(config)) << "nothing is saved beside the program";

    tmux.keys("F6");
    ASSERT_TRUE(tmux.waitFor("Option #0")) << tmux.screen();
    tmux.keys("C-y");
    tmux.literal("Edited here");
    tmux.keys("F10");
    ASSERT_TRUE(tmux.waitFor("vellip/VELLIP.CFG  Press a key")) << tmux.screen();
    tmux.keys("Enter");
    ASSERT_TRUE(tmux.waitFor("Option Edited here")) << tmux.screen();
    file = readFile(userFile);
    ASSERT_EQ(file.size(), ConfigurationFileSize + ListingBlockSize);
    EXPECT_EQ(at16(file, OptionsFlag), 1);
    EXPECT_EQ(at16(file, SettingsFlag), 1);
    EXPECT_EQ(file.substr(6, 12), std::string("Edited here\0", 12));
    EXPECT_EQ(at16(file, HeadingsAt), 0);
    tmux.keys("F2");
    ASSERT_TRUE(tmux.waitFor("Quit? (y/n)")) << tmux.screen();
    tmux.keys("y");
    ASSERT_TRUE(tmux.waitFor("Thanks for using VELLIP 3.1")) << tmux.screen();
  }
  Tmux again;
  startIn(again, elsewhere.path());
  ASSERT_TRUE(again.waitFor("F10 PrintFiles")) << again.screen();  // no question this time
  EXPECT_NE(again.screen().find("Option Edited here"), std::string::npos) << again.screen();
  EXPECT_NE(again.screen().find("Sheet headings      No"), std::string::npos) << again.screen();
}

TEST_F(StoredOptions, AbortEditUndoesACopy) {
  if (!testing::haveTmux()) GTEST_SKIP() << "tmux is not installed";
  writeConfig(0, 0);
  const std::string before = readFile(config);
  Tmux tmux;
  start(tmux);
  ASSERT_TRUE(tmux.waitFor("F10 PrintFiles")) << tmux.screen();
  tmux.keys("F6");
  ASSERT_TRUE(tmux.waitFor("Option #0")) << tmux.screen();
  tmux.keys("F7");
  ASSERT_TRUE(tmux.waitFor("COPY Enter the option number to copy from (0 to 9)")) << tmux.screen();
  tmux.keys("1");
  ASSERT_TRUE(tmux.waitFor("Option name    FX, 4 pages/sheet")) << tmux.screen();
  ASSERT_TRUE(tmux.waitFor("Vertical gap   8")) << tmux.screen();
  tmux.keys("F2");
  ASSERT_TRUE(tmux.waitFor("F10 PrintFiles")) << tmux.screen();
  EXPECT_NE(tmux.screen().find("Option FX, 2 pages/sheet"), std::string::npos) << tmux.screen();
  tmux.keys("F6");
  ASSERT_TRUE(tmux.waitFor("Option name    FX, 2 pages/sheet")) << tmux.screen();
  EXPECT_EQ(readFile(config), before);
}

TEST_F(StoredOptions, TheBatchModeStartsFromTheStoredValues) {
  testing::TempDir plain;  // a second copy without a configuration file
  const std::string builtIn = plain / "vellip";
  std::filesystem::copy_file(VELLIP_BINARY, builtIn);
  dir.write("a.txt", "alpha\n");
  plain.write("a.txt", "alpha\n");
  auto batch = [](const std::string& binary, const std::string& where, std::vector<std::string> args) {
    std::vector<std::string> all = {"--print", "-o", "out", "--overwrite"};
    all.insert(all.end(), args.begin(), args.end());
    return testing::runProgram(binary, {.args = all, .directory = where});
  };

  std::strcpy(printOptions[4].resetCodes, "\\027R");
  printSettings.optionNumber = 4;
  printSettings.sheetHeadings = 0;
  printSettings.columnDivider = 10;
  writeConfig(1, 1);
  auto stored = batch(program, dir.path(), {"a.txt"});
  EXPECT_EQ(stored.status, 0) << stored.err;
  EXPECT_EQ(stored.err, "");
  auto given = batch(builtIn, plain.path(), {"--option=4", "--no-headings", "--divider=10", "a.txt"});
  EXPECT_EQ(given.err, "");
  const std::string printed = readFile(dir / "out");
  const std::string expected = readFile(plain / "out");
  ASSERT_EQ(printed.size(), expected.size());
  ASSERT_GT(printed.size(), 4u);
  // The stored option's reset codes before and after, the rest as the options given make it.
  EXPECT_EQ(printed.substr(0, 2), "\x1BR");
  EXPECT_EQ(printed.substr(printed.size() - 2), "\x1BR");
  EXPECT_EQ(printed.substr(2, printed.size() - 4), expected.substr(2, expected.size() - 4));
  // The options given apply over the stored values.
  auto over = batch(program, dir.path(), {"--option=0", "a.txt"});
  EXPECT_EQ(over.status, 0) << over.err;
  EXPECT_EQ(readFile(dir / "out").substr(0, 2), "\x1B@");

  // A damaged or unreadable file is a warning; the run goes on with the built-in values.
  printSettings.columnDivider = 99;
  writeConfig(0, 1);
  auto damaged = batch(program, dir.path(), {"a.txt"});
  EXPECT_EQ(damaged.status, 0);
  EXPECT_EQ(damaged.err, "vellip: " + config + " holds values out of range; built-in values replace them.\n");
  std::filesystem::remove(config);
  dir.makeDirectory("VELLIP.CFG");
  auto unreadable = batch(program, dir.path(), {"a.txt"});
  EXPECT_EQ(unreadable.status, 0);
  EXPECT_EQ(unreadable.err,
            "vellip: Cannot read " + config + ": Is a directory; the built-in values are used.\n");
  auto missing = batch(builtIn, plain.path(), {"a.txt"});
  EXPECT_EQ(missing.status, 0);
  EXPECT_EQ(missing.err, "");
}

// A FIFO named VELLIP.CFG beside the program would hold start-up for ever if it were opened.
TEST_F(StoredOptions, AFifoInPlaceOfTheFileIsWarnedAboutAndNeverOpened) {
  ASSERT_EQ(mkfifo(config.c_str(), 0644), 0);
  dir.write("a.txt", "alpha\n");
  auto help = testing::runProgram("/usr/bin/timeout", {.args = {"10", program, "--print", "--help"}});
  EXPECT_EQ(help.status, 0);
  auto run = testing::runProgram(
      "/usr/bin/timeout",
      {.args = {"10", program, "--print", "-o", "out", "a.txt"}, .directory = dir.path()});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err,
            "vellip: Cannot read " + config + ": Not a regular file; the built-in values are used.\n");
  EXPECT_TRUE(readFile(dir / "out").starts_with("\x1B@"));
}

// The user's file goes before the one beside the program; VELLIP_CONFIG and --config name
// another file, read alone.
TEST_F(StoredOptions, TheBatchModeReadsTheUsersFileFirstOrTheOneNamed) {
  testing::TempDir home;
  dir.write("a.txt", "alpha\n");
  auto resetCodesOfARun = [&](std::vector<std::string> args, std::vector<std::string> env) {
    std::vector<std::string> all = {"--print", "-o", "out", "--overwrite", "a.txt"};
    all.insert(all.end(), args.begin(), args.end());
    auto run = testing::runProgram(program, {.args = all, .env = env, .directory = dir.path()});
    EXPECT_EQ(run.status, 0) << run.err;
    return readFile(dir / "out").substr(0, 2) + run.err;
  };
  auto store = [](const std::string& path, const char* resetCodes) {
    printOptions = BuiltInOptions;
    std::strcpy(printOptions[0].resetCodes, resetCodes);
    ConfigurationImage image = configurationImage(1, 0);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), image.size());
  };
  const std::vector<std::string> user = {"HOME=" + home.path(), "XDG_CONFIG_HOME="};
  store(config, "\\027S");
  EXPECT_EQ(resetCodesOfARun({}, user), "\x1BS") << "the shared defaults while the user has none";
  store(home / ".config/vellip/VELLIP.CFG", "\\027U");
  EXPECT_EQ(resetCodesOfARun({}, user), "\x1BU");
  store(home / "xdg/vellip/VELLIP.CFG", "\\027X");
  EXPECT_EQ(resetCodesOfARun({}, {"HOME=" + home.path(), "XDG_CONFIG_HOME=" + home / "xdg"}), "\x1BX");
  store(home / "named.cfg", "\\027N");
  std::vector<std::string> named = user;
  named.push_back("VELLIP_CONFIG=" + home / "named.cfg");
  EXPECT_EQ(resetCodesOfARun({}, named), "\x1BN");
  store(home / "given.cfg", "\\027G");
  EXPECT_EQ(resetCodesOfARun({"--config=" + home / "given.cfg"}, named), "\x1BG");
  // A file named with --config must be there; the built-in values stand in for it.
  EXPECT_EQ(resetCodesOfARun({"--config", home / "none.cfg"}, user),
            "\x1B@vellip: Cannot read " + home / "none.cfg" +
                ": No such file or directory; the built-in values are used.\n");
}

}  // namespace
}  // namespace vellip
