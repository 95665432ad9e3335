// The batch mode on a real terminal: the progress line on standard error for a run that takes
// more than about a second, the summary after it, --quiet, and standard input that is the
// terminal itself.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "testing/private_spooler.h"
#include "testing/run_program.h"
#include "testing/temp_dir.h"
#include "testing/tmux_session.h"

namespace vellip {
namespace {

using testing::Tmux;

class BatchTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::haveTmux()) GTEST_SKIP() << "tmux is not installed";
  }
  // Runs the batch mode in the terminal, its standard input coming from `input`.
  void start(const std::string& args, const std::string& input) {
    tmux.start("cd " + testing::shellQuote(dir.path()) + " && " + VELLIP_BINARY + " --print " + args + " " +
               input + "; echo exit status $?; sleep 60");
  }
  // Starts a run that reads from a FIFO, kept open so that the run goes on, and feeds it lines
  // until the progress line shows (a run that has lasted about a second); a run with --quiet
  // shows none, and a run without it beside it in a pane of its own, fed the same lines, tells.
  void printSlowly(const std::string& args) {
    Tmux beside;
    const bool quiet = args == "--quiet";
    startFromFifo(tmux, args, "in", writer);
    if (quiet) startFromFifo(beside, "", "beside", besideWriter);  // started after it: younger
    Tmux& shown = quiet ? beside : tmux;
    const std::string lines(1 << 16, '\n');  // some hundreds of sheets
    for (int chunk = 0; chunk < 1000 && shown.screen().find(" sent") == std::string::npos; ++chunk) {
      for (int fifo : {writer, besideWriter}) {
        if (fifo < 0) continue;
        ASSERT_EQ(write(fifo, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
      }
      fed += lines.size();
    }
    if (besideWriter >= 0) close(besideWriter);
  }
  void startFromFifo(Tmux& pane, const std::string& args, const std::string& fifo, int& fd) {
    ASSERT_EQ(mkfifo((dir / fifo).c_str(), 0600), 0);
    pane.start("cd " + testing::shellQuote(dir.path()) + " && " + VELLIP_BINARY +
               " --print --no-headings -o " + fifo + ".out " + args + " - < " + fifo +
               "; echo exit status $?; sleep 60");
    fd = open((dir / fifo).c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
  }
  testing::TempDir dir;
  Tmux tmux;
  int writer = -1, besideWriter = -1;
  std::size_t fed = 0;  // lines fed to the run
};

TEST_F(BatchTerminal, ALongRunShowsItsProgressOnOneLineThenASummary) {
  printSlowly("");
  EXPECT_TRUE(tmux.waitFor(" sent")) << tmux.screen();
  std::string progress = tmux.screen();
  EXPECT_TRUE(progress.starts_with("vellip: (standard input), sheet ")) << progress;
  EXPECT_EQ(progress.find('\n'), progress.find(" sent") + 5) << "one line";
  close(writer);
  ASSERT_TRUE(tmux.waitFor("exit status 0")) << tmux.screen();
  const std::string sheets = std::to_string((fed + 131) / 132);  // 132 lines a sheet
  EXPECT_TRUE(tmux.screen().starts_with("vellip: " + sheets + " sheets sent to in.out\nexit status 0"))
      << tmux.screen();
}

// The summary names the spooler's queue and the job it took, or says that no sheet was sent.
TEST_F(BatchTerminal, TheSummaryNamesTheQueueAndTheJobOrThatNoSheetWasSent) {
  testing::SocketPrinter printer;
  testing::PrivateSpooler spooler;
  if (!spooler.unavailable().empty()) GTEST_SKIP() << "no private CUPS spooler: " << spooler.unavailable();
  ASSERT_EQ(spooler.addRawQueue("office", printer), "");
  dir.write("a.txt", "one sheet\n");
  dir.write("empty.txt", "");
  tmux.start("cd " + testing::shellQuote(dir.path()) + " && export CUPS_SERVER=" +
             testing::shellQuote(spooler.server()) + " && " + VELLIP_BINARY + " --print -P office a.txt; " +
             VELLIP_BINARY + " --print -P office empty.txt; echo exit status $?; sleep 60");
  ASSERT_TRUE(tmux.waitFor("exit status 0")) << tmux.screen();
  EXPECT_TRUE(
      tmux.screen().starts_with("vellip: 1 sheet sent to office (job 1)\n"
                                "vellip: No sheet was sent to office\nexit status 0"))
      << tmux.screen();
  std::string job;
  EXPECT_TRUE(printer.waitForJob(job));
  EXPECT_EQ(spooler.jobCount(), 1);
}

TEST_F(BatchTerminal, QuietShowsNothing) {
  printSlowly("--quiet");
  close(writer);
  ASSERT_TRUE(tmux.waitFor("exit status 0")) << tmux.screen();
  EXPECT_TRUE(tmux.screen().starts_with("exit status 0")) << tmux.screen();
}

TEST_F(BatchTerminal, TheProgressLineFollowsTheTerminalsWidth) {
  printSlowly("");
  ASSERT_TRUE(tmux.waitFor(" sent")) << tmux.screen();
  tmux.run("resize-window -x 40 -y 25");
  // The line is drawn again a few times a second while sheets go on: within 1000 looks, each after
  // more lines, it is one of 39 characters (the terminal may have wrapped the old one of 79 over
  // the row above it).
  const std::string more(1 << 16, '\n');
  std::string last;
  for (int look = 0; look < 1000; ++look) {
    ASSERT_EQ(write(writer, more.data(), more.size()), static_cast<ssize_t>(more.size()));
    std::string screen = tmux.screen();
    std::size_t end = screen.find_last_not_of('\n');
    std::size_t start = screen.rfind('\n', end);
    last = screen.substr(start == std::string::npos ? 0 : start + 1,
                         end - (start == std::string::npos ? 0 : start + 1) + 1);
    if (last.starts_with("vellip: ") && last.ends_with(" sent")) break;
  }
  EXPECT_LE(last.size(), 39u) << tmux.screen();
  EXPECT_TRUE(last.starts_with("vellip: ") && last.ends_with(" sent")) << tmux.screen();
  close(writer);
  ASSERT_TRUE(tmux.waitFor("exit status 0")) << tmux.screen();
}

TEST_F(BatchTerminal, StandardInputFromTheTerminalEndsAtTheFirstCtrlD) {
  start("--quiet -o out", "-");
  tmux.literal("typed here");
  tmux.keys("Enter");
  tmux.keys("C-d");
  ASSERT_TRUE(tmux.waitFor("exit status 0")) << tmux.screen();
  EXPECT_NE(testing::readFile(dir / "out").find("typed here"), std::string::npos);
}

TEST_F(BatchTerminal, NoFilesAndStandardInputTheTerminalAsksWhatToPrint) {
  start("-o out", "");
  ASSERT_TRUE(tmux.waitFor("exit status 2")) << tmux.screen();
  EXPECT_NE(tmux.screen().find("vellip: Don't you want to print anything?"), std::string::npos)
      << tmux.screen();
}

}  // namespace
}  // namespace vellip
