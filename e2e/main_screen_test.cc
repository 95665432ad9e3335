// The real program on a real terminal, in the flows that take more than keys and screens (those are
// the case folders of e2e/cases): an idle view's use of the CPU, PDF output, the order of the files
// printed, the spooler's queues, printers that stall, read slowly or never, files gone by the time
// of the run, and a stop, a stop signal, the terminal's loss and resizes during a run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "testing/private_spooler.h"
#include "testing/run_program.h"
#include "testing/stalled_reader.h"
#include "testing/temp_dir.h"
#include "testing/tmux_session.h"

namespace vellip {
namespace {

using testing::readFifo;
using testing::readFile;
using testing::Tmux;
using testing::waitForFile;

// Counts the times a directory is opened to be read, from the kernel's notes of what is done to
// it; a file opened inside it is a note of its own, which names the file. Closes are watched too,
// so that two opens in a row are never merged into one note.
class DirectoryReads {
 public:
  explicit DirectoryReads(const std::string& path) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_GE(inotify_add_watch(fd_, path.c_str(), IN_OPEN | IN_CLOSE_NOWRITE), 0) << path;
  }
  ~DirectoryReads() { close(fd_); }
  DirectoryReads(const DirectoryReads&) = delete;
  DirectoryReads& operator=(const DirectoryReads&) = delete;
  // The reads since the last call.
  int taken() {
    int reads = 0;
    alignas(inotify_event) char notes[4096];
    for (ssize_t n; (n = read(fd_, notes, sizeof notes)) > 0;) {
      for (ssize_t at = 0; at < n;) {
        const auto* note = reinterpret_cast<const inotify_event*>(notes + at);
        if ((note->mask & IN_OPEN) != 0 && (note->mask & IN_ISDIR) != 0 && note->len == 0) ++reads;
        at += static_cast<ssize_t>(sizeof(inotify_event) + note->len);
      }
    }
    return reads;
  }

 private:
  int fd_;
};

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
  // Starts the program in the test's directory, in a UTF-8 locale, with the environment's
  // assignments `env` besides; the pane stays after it ends.
  void start(const std::string& args, const std::string& env = "") {
    tmux.start("cd " + testing::shellQuote(dir.path()) + " && SHELL=/bin/sh LC_ALL= LANG=C.UTF-8 " + env +
               " " + program + " " + args + "; echo exit status $?; sleep 60");
    ASSERT_TRUE(tmux.waitFor("F10 PrintFiles")) << tmux.screen();
  }
  // A file whose third sheet never comes: after two sheets of text, 64 GB of zero bytes (a sparse
  // file, which takes no room), which make no sheet.
  void writeEndless() {
    std::string text;
    for (int i = 1; i <= 300; ++i) text += "line " + std::to_string(i) + "\n";
    ASSERT_EQ(truncate(dir.write("endless.txt", text).c_str(), std::int64_t{64} << 30), 0);
  }
  // What the batch mode prints for the same files and settings.
  std::string batch(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"--print", "-o", dir / "expected.prn", "--overwrite"};
    all.insert(all.end(), args.begin(), args.end());
    auto result = testing::runProgram(program, {.args = all, .directory = dir.path()});
    EXPECT_EQ(result.status, 0) << result.err;
    return readFile(dir / "expected.prn");
  }
  // Prints a file of 200000 lines without headings into a FIFO. `during` runs once the test has
  // read the first 300000 bytes, while the program waits to write the rest (it may read on with
  // readMore); answers all it sent.
  std::string printIntoFifo(const std::function<void()>& during) {
    std::string big;
    for (int i = 0; i < 200000; ++i) big += "line " + std::to_string(i) + "\n";
    dir.write("big.txt", big);
    std::string fifo = dir / "printer";
    EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fifoIn = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    start("big.txt printer");
    tmux.keys("Tab Tab Tab Tab Tab Tab Tab n F10");
    fromFifo.clear();
    readMore(300000);
    during();
    readMore(std::string::npos);
    close(fifoIn);
    return fromFifo;
  }
  void readMore(std::size_t bytes) {
    EXPECT_TRUE(
        readFifo(fifoIn, fromFifo, fromFifo.size() + std::min(bytes, std::string::npos - fromFifo.size())));
  }
  // Waits up to five seconds for the process to be gone.
  static bool ended(int pid) {
    for (int i = 0; i < 250 && kill(pid, 0) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return kill(pid, 0) != 0;
  }
  // Waits until the run has ended: the form is back with an empty file list.
  bool runEnded() { return tmux.waitFor("Print                ") && tmux.waitFor("F10 PrintFiles"); }
  testing::TempDir dir;
  std::string program;
  int fifoIn = -1;
  std::string fromFifo;
  Tmux tmux;
};

// The one check of the CPU time an idle program takes, on the screen where it has two threads
// and the terminal to wait on: the scripted sessions show that every wait of the screens
// blocks, this that the terminal's wait and the parked engine thread do.
TEST_F(MainScreen, TheViewWaitsForAKeyWithoutUsingTheCpu) {
  start("a.txt");
  tmux.keys("F3");
  ASSERT_TRUE(tmux.waitFor("Sheet 1 \u00b7 1 of 1 sent")) << tmux.screen();
  const int pid = tmux.formPid();
  const long before = testing::cpuTicks(pid);
  std::this_thread::sleep_for(std::chrono::seconds(3));
  // Clock ticks are hundredths of a second, of every thread of the program: a spinning wait
  // would use about three hundred.
  EXPECT_LE(testing::cpuTicks(pid) - before, 5);
}

// A stop signal, or the terminal closed, during a jump ends the program at once.
TEST_F(MainScreen, ASignalOrTheTerminalsLossDuringAJumpEndsTheProgram) {
  writeEndless();
  for (bool signal : {true, false}) {
    start("endless.txt");
    tmux.keys("F3");
    ASSERT_TRUE(tmux.waitFor("Sheet 1 · 1 of ≥2 sent")) << tmux.screen();
    const int pid = tmux.formPid();
    tmux.literal("99");
    tmux.keys("Enter");
    if (signal) {
      kill(pid, SIGTERM);
      EXPECT_TRUE(ended(pid));
      EXPECT_TRUE(tmux.waitFor("exit status 143")) << tmux.screen();
    } else {
      tmux.run("kill-server");
      EXPECT_TRUE(ended(pid));
    }
  }
}

TEST_F(MainScreen, SigtermWhileTheViewWaitsMidRunEndsTheProgramAndGivesTheTerminalBack) {
  std::string text;
  for (int i = 1; i <= 2000; ++i) text += "line " + std::to_string(i) + "\n";  // about sixteen sheets
  dir.write("many.txt", text);
  start("many.txt");
  tmux.keys("F3");
  ASSERT_TRUE(tmux.waitFor("Sheet 1 \u00b7 1 of \u22652 sent")) << tmux.screen();  // the engine waits mid-run
  const int pid = tmux.formPid();
  kill(pid, SIGTERM);
  EXPECT_TRUE(ended(pid));
  EXPECT_TRUE(tmux.waitFor("exit status 143")) << tmux.screen();
  EXPECT_EQ(tmux.screen().find("F10 PrintFiles"), std::string::npos) << "the terminal is given back";
}

TEST_F(MainScreen, AnOutputNamedPdfGetsTheSheetsAsPdfPages) {
  start("a.txt out.pdf");
  tmux.keys("F10");
  ASSERT_TRUE(runEnded()) << tmux.screen();
  auto check = testing::runProgram("/usr/bin/qpdf", {.args = {"--check", dir / "out.pdf"}});
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  auto text = testing::runProgram("/usr/bin/pdftotext", {.args = {"-layout", dir / "out.pdf", "-"}});
  EXPECT_NE(text.out.find("first file"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("a.txt"), std::string::npos) << text.out;  // the heading
}

TEST_F(MainScreen, AWildcardListPrintsEveryMatchInOrder) {
  start("'*.txt' out.prn");
  tmux.keys("Tab Tab Tab Tab Tab Tab Tab Tab n F10");  // Start files is shown after the list
  ASSERT_TRUE(runEnded()) << tmux.screen();
  std::string printed = readFile(dir / "out.prn");
  EXPECT_EQ(printed, batch({"--no-headings", "*.txt"}));
  EXPECT_LT(printed.find("first file"), printed.find("second file"));
}

// Names that hold '*' themselves: the view and the run print each match once per time its name
// stands in the list.
TEST_F(MainScreen, APatternThatIsAlsoAFileNamePrintsEachMatchOnceInTheViewAndTheRun) {
  dir.write("a*b", "star\n");
  dir.write("axb", "cross\n");
  start("'axb a*b' out.prn");
  tmux.keys("Tab Tab Tab Tab Tab Tab Tab Tab n F3");  // Sheet headings No
  ASSERT_TRUE(tmux.waitFor("Sheet 1 \u00b7 1 of 1 sent")) << tmux.screen();
  // Each file below its label.
  const std::string screen = tmux.screen();
  const std::size_t firstShown = screen.find("\ncross\n"), starShown = screen.find("\nstar\n");
  EXPECT_LT(firstShown, starShown) << screen;
  EXPECT_LT(starShown, screen.find("\ncross\n", firstShown + 1)) << screen;
  EXPECT_NE(screen.find("\ncross\n", firstShown + 1), std::string::npos) << screen;
  tmux.keys("F10");
  ASSERT_TRUE(runEnded()) << tmux.screen();
  std::string printed = readFile(dir / "out.prn");
  std::size_t first = printed.find("cross"), second = printed.find("cross", first + 1);
  EXPECT_LT(first, printed.find("star"));
  EXPECT_LT(printed.find("star"), second);
  EXPECT_EQ(printed.find("cross", second + 1), std::string::npos);
  EXPECT_EQ(printed.find("star", printed.find("star") + 1), std::string::npos);
}

// F3 and F10 read the directory of a pattern once each, at their check: the view shows and the run
// prints the files that check matched. Line 2 of the list shows, and its check is the list's too.
TEST_F(MainScreen, F3AndF10ReadThePatternsDirectoryOnceEach) {
  dir.write("src/a.txt", "alpha\n");
  dir.write("src/b.txt", "beta\n");
  start("'src/*.txt ./src/a.txt' out.prn");
  DirectoryReads reads(dir / "src");
  tmux.keys("F3");
  ASSERT_TRUE(tmux.waitFor("Sheet 1 \u00b7 1 of 1 sent")) << tmux.screen();
  EXPECT_NE(tmux.screen().find("beta"), std::string::npos) << tmux.screen();
  EXPECT_EQ(reads.taken(), 1);
  tmux.keys("F2");
  ASSERT_TRUE(tmux.waitFor("Print src/*.txt ./src/a.txt")) << tmux.screen();
  tmux.keys("F10");
  ASSERT_TRUE(runEnded()) << tmux.screen();
  EXPECT_EQ(reads.taken(), 1);
  const std::string printed = readFile(dir / "out.prn");
  const std::size_t first = printed.find("alpha"), second = printed.find("alpha", first + 1);
  EXPECT_LT(first, printed.find("beta"));
  EXPECT_LT(printed.find("beta"), second);
  EXPECT_NE(second, std::string::npos) << printed;
}

// As the shell expands "vellip *.txt": every name is a file, none of them the output, and the
// run takes them all, also those beyond what the lines hold, to the printer's raw queue; the
// message row names the queue and the job.
TEST_F(MainScreen, ShellExpandedNamesAreAllFilesAndAllPrinted) {
  testing::SocketPrinter printer;
  testing::PrivateSpooler spooler;
  if (!spooler.unavailable().empty()) GTEST_SKIP() << "no private CUPS spooler: " << spooler.unavailable();
  ASSERT_EQ(spooler.addRawQueue("raw", printer), "");
  dir.write("c.txt", "third file\n");
  std::string names = "a.txt b.txt c.txt";
  for (int i = 0; i < 30; ++i) names += " a.txt";  // 33 names of 5 characters: 12 to a line, 36 in all
  for (int i = 0; i < 6; ++i) names += " c.txt";
  tmux.start("cd " + testing::shellQuote(dir.path()) + " && CUPS_SERVER=" +
             testing::shellQuote(spooler.server()) + " PRINTER=raw " + program + " " + names + "; sleep 60");
  ASSERT_TRUE(tmux.waitFor("F10 PrintFiles")) << tmux.screen();
  const std::string screen = tmux.screen();
  EXPECT_NE(screen.find("Print a.txt b.txt c.txt a.txt"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Send to Printer     and 3 more files"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("File "), std::string::npos) << "no name was taken as the output";
  tmux.literal(testing::leftClick(14, 22));  // Sheet headings
  tmux.keys("n F10");
  ASSERT_TRUE(runEnded()) << tmux.screen();
  EXPECT_TRUE(tmux.waitFor("sheets sent to raw (job 1)")) << tmux.screen();
  std::string spooled;
  ASSERT_TRUE(printer.waitForJob(spooled)) << spooler.log();
  std::vector<std::string> all = {"a.txt", "b.txt", "c.txt"};
  for (int i = 0; i < 30; ++i) all.push_back("a.txt");
  for (int i = 0; i < 6; ++i) all.push_back("c.txt");
  std::vector<std::string> args = {"--no-headings"};
  args.insert(args.end(), all.begin(), all.end());
  EXPECT_EQ(spooled, batch(args));
  EXPECT_EQ(tmux.screen().find("more files"), std::string::npos) << "the list is empty after the run";
}

// A name with a blank, as the shell passes it, stands quoted in the file list and prints as the
// batch mode prints it, to the queue chosen on the second page among the spooler's queues.
TEST_F(MainScreen, ANameWithABlankPrintsToTheQueueChosenOnTheSecondPage) {
  testing::SocketPrinter printer;
  testing::PrivateSpooler spooler;
  if (!spooler.unavailable().empty()) GTEST_SKIP() << "no private CUPS spooler: " << spooler.unavailable();
  ASSERT_EQ(spooler.addRawQueue("lab", printer), "");
  ASSERT_EQ(spooler.addRawQueue("raw", printer), "");
  dir.write("my notes.txt", "notes with a blank in their name\n");
  dir.write("other.txt", "other\n");
  dir.write("third.txt", "third\n");
  tmux.start("cd " + testing::shellQuote(dir.path()) +
             " && CUPS_SERVER=" + testing::shellQuote(spooler.server()) + " " + program +
             " 'my notes.txt' other.txt third.txt; sleep 60");
  ASSERT_TRUE(tmux.waitFor("F10 PrintFiles")) << tmux.screen();
  EXPECT_NE(tmux.screen().find("Print \"my notes.txt\" other.txt third.txt"), std::string::npos)
      << tmux.screen();
  tmux.literal(testing::leftClick(14, 22));  // Sheet headings
  tmux.keys("n F4");
  ASSERT_TRUE(tmux.waitFor("Printer queue       (default)")) << tmux.screen();
  tmux.keys("BTab Right Right");
  ASSERT_TRUE(tmux.waitFor("Printer queue       raw")) << tmux.screen();
  tmux.keys("F10");
  ASSERT_TRUE(tmux.waitFor("F10 PrintFiles")) << tmux.screen();
  tmux.keys("F10");
  ASSERT_TRUE(runEnded()) << tmux.screen();
  EXPECT_TRUE(tmux.waitFor("1 sheet sent to raw (job 1)")) << tmux.screen();
  std::string spooled;
  ASSERT_TRUE(printer.waitForJob(spooled)) << spooler.log();
  EXPECT_EQ(spooled, batch({"--no-headings", "my notes.txt", "other.txt", "third.txt"}));
  EXPECT_NE(spooled.find("notes with a blank"), std::string::npos);
}

// -P names the queue for the screen too, over PRINTER.
TEST_F(MainScreen, DashPNamesTheQueueOfTheScreen) {
  testing::SocketPrinter printer;
  testing::PrivateSpooler spooler;
  if (!spooler.unavailable().empty()) GTEST_SKIP() << "no private CUPS spooler: " << spooler.unavailable();
  ASSERT_EQ(spooler.addRawQueue("raw", printer), "");
  tmux.start("cd " + testing::shellQuote(dir.path()) +
             " && CUPS_SERVER=" + testing::shellQuote(spooler.server()) + " PRINTER=nosuch " + program +
             " -P raw a.txt; sleep 60");
  ASSERT_TRUE(tmux.waitFor("F10 PrintFiles")) << tmux.screen();
  tmux.keys("F10");
  ASSERT_TRUE(runEnded()) << tmux.screen();
  EXPECT_TRUE(tmux.waitFor("1 sheet sent to raw (job 1)")) << tmux.screen();
  std::string spooled;
  ASSERT_TRUE(printer.waitForJob(spooled)) << spooler.log();
  EXPECT_NE(spooled.find("first file"), std::string::npos);
}

TEST_F(MainScreen, AStopStillEndsTheSheetAndResetsThePrinter) {
  std::string got = printIntoFifo([&] {
    // The run looks at the terminal as it goes on, so the printer takes a little at a time.
    tmux.keys("F2");
    for (int i = 0; i < 200 && tmux.screen().find("Stop printing? (y/n)") == std::string::npos; ++i) {
      readMore(10000);
    }
    EXPECT_NE(tmux.screen().find("Stop printing? (y/n)"), std::string::npos) << tmux.screen();
    tmux.keys("y");
  });
  ASSERT_TRUE(runEnded()) << tmux.screen();
  ASSERT_GE(got.size(), 3u);
  EXPECT_EQ(got.substr(got.size() - 3), "\f\x1b@");           // the sheet's formfeed, then the reset codes
  EXPECT_LT(std::count(got.begin(), got.end(), '\f'), 1000);  // far from the whole file's 1,516 sheets
  EXPECT_EQ(got.substr(0, 2), "\x1b@");
}

// A printer that has stopped taking bytes: F2 is read while the run waits for it, and a confirmed
// stop ends the run at once; what the printer did not take is lost. The grace for the printer is
// none here (the writer's own test moves a clock through it).
TEST_F(MainScreen, F2EndsARunWhosePrinterHasStalled) {
  std::string big;
  for (int i = 0; i < 200000; ++i) big += "line " + std::to_string(i) + "\n";
  dir.write("big.txt", big);
  testing::StalledReader printer(dir / "printer");
  ASSERT_TRUE(printer.opened());
  start("big.txt printer", "VELLIP_TEST_STALL_GRACE=0");
  tmux.keys("F10");
  for (int i = 0; i < 5000 && !printer.full(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_TRUE(printer.full()) << tmux.screen();
  tmux.keys("F2");
  ASSERT_TRUE(tmux.waitFor("Stop printing? (y/n)")) << tmux.screen();
  tmux.keys("y");
  ASSERT_TRUE(runEnded()) << tmux.screen();
  EXPECT_TRUE(tmux.waitFor("sent to printer (stopped)")) << tmux.screen();
}

TEST_F(MainScreen, AFifoThatNobodyReadsLeavesF2Working) {
  std::string fifo = dir / "printer";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  start("a.txt printer");
  tmux.keys("F10");
  ASSERT_TRUE(tmux.waitFor("Waiting for a reader of printer")) << tmux.screen();
  tmux.keys("F2");
  ASSERT_TRUE(tmux.waitFor("Stop printing? (y/n)")) << tmux.screen();
  tmux.keys("y");
  ASSERT_TRUE(tmux.waitFor("Hey! Nobody reads printer; nothing was sent.")) << tmux.screen();
  tmux.keys("Space");
  ASSERT_TRUE(tmux.waitFor("F10 PrintFiles")) << tmux.screen();
  EXPECT_NE(tmux.screen().find("Print a.txt"), std::string::npos) << "the file list stays";

  // Once a printer reads, the same list prints.
  std::string got;
  std::thread printer([&] { got = readFile(fifo); });
  tmux.keys("F10");
  printer.join();
  ASSERT_TRUE(runEnded()) << tmux.screen();
  EXPECT_NE(got.find("first file"), std::string::npos);
}

TEST_F(MainScreen, TheTerminalClosedUnderAnAlertOfTheRunEndsTheProgram) {
  std::string fifo = dir / "printer";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  start("a.txt printer");
  tmux.keys("F10");
  ASSERT_TRUE(tmux.waitFor("Waiting for a reader of printer")) << tmux.screen();
  tmux.keys("F2");
  ASSERT_TRUE(tmux.waitFor("Stop printing? (y/n)")) << tmux.screen();
  tmux.keys("y");
  ASSERT_TRUE(tmux.waitFor("Hey! Nobody reads printer; nothing was sent.")) << tmux.screen();
  const int pid = tmux.formPid();
  tmux.run("kill-server");
  EXPECT_TRUE(ended(pid)) << "nobody is left to press the key the alert waits for";
}

TEST_F(MainScreen, SigtermDuringARunClosesTheOutputAfterTheRowAndEnds) {
  std::string got = printIntoFifo([&] { kill(tmux.formPid(), SIGTERM); });
  EXPECT_TRUE(got.ends_with("\r\n\f\x1b@")) << got.substr(got.size() > 20 ? got.size() - 20 : 0);
  // What is sent before the signal is seen hangs on the machine's speed, but never the whole run
  // (about 12 MB).
  EXPECT_LT(got.size(), batch({"--no-headings", "big.txt"}).size());
  EXPECT_TRUE(tmux.waitFor("exit status 143")) << tmux.screen();
  EXPECT_EQ(tmux.screen().find("F10 PrintFiles"), std::string::npos) << "the terminal is given back";
}

TEST_F(MainScreen, TheTerminalClosedDuringARunEndsItCleanly) {
  int pid = 0;
  std::string got = printIntoFifo([&] {
    pid = tmux.formPid();
    tmux.run("kill-server");
  });
  EXPECT_TRUE(got.ends_with("\r\n\f\x1b@")) << got.substr(got.size() > 20 ? got.size() - 20 : 0);
  EXPECT_LT(got.size(), batch({"--no-headings", "big.txt"}).size());
  EXPECT_TRUE(ended(pid)) << "the program neither spins nor waits on after its terminal is gone";
}

TEST_F(MainScreen, ResizesDuringARunLoseNothing) {
  std::string got = printIntoFifo([&] {
    // The run looks at the terminal as it goes on, so the printer takes a little at a time.
    const std::string notice = "Please enlarge the window to 80x25.";
    auto printUntilNoticeShown = [&](bool shown) {
      auto showing = [&] { return (tmux.screen().find(notice) != std::string::npos) == shown; };
      for (int i = 0; i < 200 && !showing(); ++i) readMore(10000);
      return showing();
    };
    tmux.run("resize-window -x 60 -y 20");
    EXPECT_TRUE(printUntilNoticeShown(true)) << tmux.screen();
    tmux.run("resize-window -x 100 -y 30");
    EXPECT_TRUE(printUntilNoticeShown(false)) << tmux.screen();
    EXPECT_NE(tmux.screen().find("F2 StopPrinting"), std::string::npos) << tmux.screen();
  });
  ASSERT_TRUE(runEnded()) << tmux.screen();
  EXPECT_TRUE(got == batch({"--no-headings", "big.txt"})) << "the output differs from the batch mode's";
  tmux.run("resize-window -x 80 -y 25");
  EXPECT_TRUE(tmux.waitFor("F10 PrintFiles")) << tmux.screen();
}

TEST_F(MainScreen, FilesGoneOrUnreadableByTheTimeOfTheRunAreSkippedWithAMessage) {
  dir.write("c.txt", "third file\n");
  std::string fifo = dir / "printer";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  start("'a.txt b.txt c.txt' printer");
  tmux.keys("F10");  // the checks pass; the run then waits for the printer
  ASSERT_TRUE(tmux.waitFor("Waiting for a reader of printer")) << tmux.screen();
  ASSERT_EQ(unlink((dir / "b.txt").c_str()), 0);
  ASSERT_EQ(unlink((dir / "c.txt").c_str()), 0);
  ASSERT_EQ(symlink("/proc/self/mem", (dir / "c.txt").c_str()), 0);  // opens, but reading fails
  std::string got;
  std::thread printer([&] { got = readFile(fifo); });
  EXPECT_TRUE(tmux.waitFor("Hey! Can't find file b.txt")) << tmux.screen();
  tmux.keys("Space");
  EXPECT_TRUE(tmux.waitFor("Hey! Can't read all of file c.txt")) << tmux.screen();
  tmux.keys("Space");
  printer.join();
  ASSERT_TRUE(runEnded()) << tmux.screen();
  EXPECT_NE(got.find("first file"), std::string::npos);
  EXPECT_TRUE(got.ends_with("\f\x1b@"));
}

}  // namespace
}  // namespace vellip
