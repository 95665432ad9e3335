// The real program on a real terminal: the print settings screen, printing from it, the quit
// question and the farewell, the shell escape, and a stop during a run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>

#include "testing/run_program.h"
#include "testing/temp_dir.h"
#include "testing/tmux_session.h"

namespace vellip {
namespace {

using testing::readFile;
using testing::Tmux;
using testing::waitForFile;

// A copy of the program in a directory of its own, with a configuration file that stores
// nothing, so that it starts without asking and leaves the tests' machine alone.
class MainScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::haveTmux()) GTEST_SKIP() << "tmux is not installed";
    program = dir / "vellip";
    std::filesystem::copy_file(VELLIP_BINARY, program);
    std::string config(2702, '\0');
    config[0] = 30;
    dir.write("VELLIP.CFG", config);
    dir.write("a.txt", "first file\n\tindented\n");
    dir.write("b.txt", "second file\fafter a formfeed\n");
  }
  // Starts the program in the test's directory; the pane stays after it ends.
  void start(const std::string& args) {
    tmux.start("cd " + testing::shellQuote(dir.path()) + " && SHELL=/bin/sh " + program + " " + args +
               "; sleep 60");
    ASSERT_TRUE(tmux.waitFor("F10 PrintFiles")) << tmux.screen();
  }
  // What the batch mode prints for the same files and settings.
  std::string batch(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"--print", "-o", dir / "expected.prn", "--overwrite"};
    all.insert(all.end(), args.begin(), args.end());
    auto result = testing::runProgram(program, {.args = all, .directory = dir.path()});
    EXPECT_EQ(result.status, 0) << result.err;
    return readFile(dir / "expected.prn");
  }
  // Waits until the run has ended: the form is back with an empty file list.
  bool runEnded() { return tmux.waitFor("Print                ") && tmux.waitFor("F10 PrintFiles"); }
  testing::TempDir dir;
  std::string program;
  Tmux tmux;
};

TEST_F(MainScreen, PrintsTheSameBytesAsTheBatchMode) {
  start("a.txt out.prn");
  EXPECT_NE(tmux.screen().find("Print a.txt"), std::string::npos);
  EXPECT_NE(tmux.screen().find("Send to File"), std::string::npos);
  EXPECT_NE(tmux.screen().find("File out.prn"), std::string::npos);
  tmux.keys("Tab Tab Tab Tab Tab Tab Tab n F10");  // Sheet headings No: no time stamps to differ
  ASSERT_TRUE(runEnded()) << tmux.screen();
  EXPECT_EQ(readFile(dir / "out.prn"), batch({"--no-headings", "a.txt"}));
}

TEST_F(MainScreen, AWildcardListPrintsEveryMatchInOrder) {
  start("'*.txt' out.prn");
  tmux.keys("Tab Tab Tab Tab Tab Tab Tab Tab n F10");  // Start files is shown after the list
  ASSERT_TRUE(runEnded()) << tmux.screen();
  std::string printed = readFile(dir / "out.prn");
  EXPECT_EQ(printed, batch({"--no-headings", "*.txt"}));
  EXPECT_LT(printed.find("first file"), printed.find("second file"));
}

TEST_F(MainScreen, ChecksRefuseMissingFilesAndExistingOutputsUntilOverwriteIsSet) {
  dir.write("out.prn", "old");
  start("nothere out.prn");
  tmux.keys("F10");
  ASSERT_TRUE(tmux.waitFor("Hey! Don't you want to print anything?")) << tmux.screen();
  tmux.keys("C-y");
  tmux.literal("a.txt nothere");
  tmux.keys("Tab");
  ASSERT_TRUE(tmux.waitFor("Hey! Can't find file nothere")) << tmux.screen();
  tmux.keys("BTab C-y");
  tmux.literal("a.txt");
  tmux.keys("F10");
  ASSERT_TRUE(tmux.waitFor("Hey! File exists.  Change name, or set 'Overwrite' to YES.")) << tmux.screen();
  ASSERT_TRUE(tmux.waitFor("Overwrite? No")) << tmux.screen();
  tmux.keys("Tab y F10");
  ASSERT_TRUE(runEnded()) << tmux.screen();
  EXPECT_NE(readFile(dir / "out.prn").find("first file"), std::string::npos);
  EXPECT_TRUE(tmux.waitFor("Overwrite? No")) << "Overwrite goes back to No after a run";
}

TEST_F(MainScreen, AStopStillEndsTheSheetAndResetsThePrinter) {
  std::string big;
  for (int i = 0; i < 200000; ++i) big += "line " + std::to_string(i) + "\n";
  dir.write("big.txt", big);
  std::string fifo = dir / "printer";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  start("big.txt " + fifo);
  // The run waits for the printer to be there; F2 is waiting for it by then.
  tmux.keys("F10 F2");
  std::string got;
  std::thread printer([&] { got = readFile(fifo); });
  EXPECT_TRUE(tmux.waitFor("Stop printing? (y/n)")) << tmux.screen();
  tmux.keys("y");
  printer.join();
  ASSERT_TRUE(runEnded()) << tmux.screen();
  ASSERT_GE(got.size(), 3u);
  EXPECT_EQ(got.substr(got.size() - 3), "\f\x1b@");          // the sheet's formfeed, then the reset codes
  EXPECT_LT(std::count(got.begin(), got.end(), '\f'), 100);  // far from the whole file's sheets
  EXPECT_EQ(got.substr(0, 2), "\x1b@");
}

TEST_F(MainScreen, QuitAsksAndTheFarewellStaysOnTheTerminal) {
  start("");
  tmux.keys("F2");
  ASSERT_TRUE(tmux.waitFor("Quit? (y/n)")) << tmux.screen();
  tmux.keys("x n");
  ASSERT_TRUE(tmux.waitWhile("Quit? (y/n)")) << tmux.screen();
  EXPECT_NE(tmux.screen().find("F10 PrintFiles"), std::string::npos);
  tmux.keys("F2");
  ASSERT_TRUE(tmux.waitFor("Quit? (y/n)")) << tmux.screen();
  tmux.keys("Y");
  ASSERT_TRUE(tmux.waitFor("Thanks for using VELLIP 3.1")) << tmux.screen();
  EXPECT_EQ(tmux.screen().find("F10 PrintFiles"), std::string::npos);
}

TEST_F(MainScreen, TheShellEscapeComesBackToTheSameField) {
  start("a.txt");
  tmux.keys("Tab Tab F9");  // on the Option field
  ASSERT_TRUE(tmux.waitFor("Please type EXIT to return to VELLIP.")) << tmux.screen();
  tmux.literal("exit");
  tmux.keys("Enter");
  ASSERT_TRUE(tmux.waitFor("F10 PrintFiles")) << tmux.screen();
  EXPECT_NE(tmux.screen().find("Print a.txt"), std::string::npos);
  tmux.keys("Right");
  EXPECT_TRUE(tmux.waitFor("Option FX, 4 pages/sheet")) << tmux.screen();
}

}  // namespace
}  // namespace vellip
