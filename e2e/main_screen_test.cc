// The real program on a real terminal: the print settings screen, printing from it, the quit
// question and the farewell, the shell escape, and a stop, a stop signal, the terminal's loss and
// resizes during a run.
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
#include <sstream>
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
  // Starts the program in the test's directory, in a UTF-8 locale unless `locale` says otherwise
  // (a command prefix such as "env -u LANG"); the pane stays after it ends.
  void start(const std::string& args, const std::string& locale = "LANG=C.UTF-8", int columns = 80,
             int rows = 25) {
    tmux.start("cd " + testing::shellQuote(dir.path()) + " && SHELL=/bin/sh LC_ALL= " + locale + " " +
                   program + " " + args + "; echo exit status $?; sleep 60",
               columns, rows);
    ASSERT_TRUE(tmux.waitFor("F10 PrintFiles")) << tmux.screen();
  }
  // The rows of the screen.
  static std::vector<std::string> rowsOf(const std::string& screen) {
    std::vector<std::string> lines;
    std::istringstream in(screen);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::vector<std::string> rows() { return rowsOf(tmux.screen()); }
  // Waits for the sheet view drawn to its last row, with the text on its status row.
  bool waitForView(const std::string& status) {
    return tmux.waitUntil([&](const std::string& screen) {
      const std::vector<std::string> shown = rowsOf(screen);
      return shown.size() >= 2 && shown[shown.size() - 2].find(status) != std::string::npos &&
             shown.back().starts_with("F1 Help F2 Back");
    });
  }
  // Waits for the form alone at the top left of a larger terminal: the rest drawn blank.
  bool waitForFormAlone() {
    return tmux.waitUntil([](const std::string& screen) {
      const std::vector<std::string> shown = rowsOf(screen);
      return shown.size() > 25 && shown[24].find("F10 PrintFiles") != std::string::npos &&
             std::all_of(shown.begin() + 25, shown.end(), [](const std::string& row) { return row.empty(); });
    });
  }
  // A file of many scripts on its first line, then numbered lines: two pages of a sheet.
  void writeScripts() {
    std::string text = "Ελληνικά и кириллица, 漢字 — café\n";
    for (int i = 2; i <= 140; ++i) text += "line " + std::to_string(i) + "\n";
    dir.write("scripts.txt", text);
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

TEST_F(MainScreen, PrintsTheSameBytesAsTheBatchMode) {
  start("a.txt out.prn");
  EXPECT_NE(tmux.screen().find("Print a.txt"), std::string::npos);
  EXPECT_NE(tmux.screen().find("Send to File"), std::string::npos);
  EXPECT_NE(tmux.screen().find("File out.prn"), std::string::npos);
  tmux.keys("Tab Tab Tab Tab Tab Tab Tab n F10");  // Sheet headings No: no time stamps to differ
  ASSERT_TRUE(runEnded()) << tmux.screen();
  EXPECT_EQ(readFile(dir / "out.prn"), batch({"--no-headings", "a.txt"}));
}

// Text that a Ctrl-Z leaves out is told on the message row once the run has ended, in place of
// what was sent.
TEST_F(MainScreen, TextLeftOutIsToldOnTheMessageRowAfterTheRun) {
  dir.write("dos.txt",
            "abc\x1A"
            "def\nline2\n");
  start("dos.txt out.prn");
  tmux.keys("F10");
  ASSERT_TRUE(runEnded()) << tmux.screen();
  ASSERT_TRUE(tmux.waitFor("Ctrl-Z")) << tmux.screen();
  EXPECT_EQ(rows().at(23), "dos.txt: the 10 bytes after the Ctrl-Z at byte 3 are not printed.")
      << tmux.screen();
  EXPECT_NE(readFile(dir / "out.prn").find("abc"), std::string::npos);
}

TEST_F(MainScreen, TheListingsPageSetsTheRunsLineNumbers) {
  start("a.txt out.prn");
  tmux.keys("F4");
  ASSERT_TRUE(tmux.waitFor("Line numbers        No")) << tmux.screen();
  tmux.keys("Right");
  ASSERT_TRUE(tmux.waitFor("Line numbers        Yes")) << tmux.screen();
  tmux.keys("F10");
  ASSERT_TRUE(tmux.waitFor("F4 Listings")) << tmux.screen();
  tmux.keys("Tab Tab Tab Tab Tab Tab Tab n F10");
  ASSERT_TRUE(runEnded()) << tmux.screen();
  EXPECT_EQ(readFile(dir / "out.prn"), batch({"--no-headings", "--line-numbers", "a.txt"}));
  EXPECT_NE(readFile(dir / "out.prn").find("   1 first file"), std::string::npos);
}

TEST_F(MainScreen, F3ShowsTheSheetsAndF2TheFormAgainWithNoOutputMade) {
  std::string text = "the first row of the file\n";
  for (int i = 2; i <= 200; ++i) text += "line " + std::to_string(i) + "\n";  // 132 lines a sheet
  dir.write("many.txt", text);
  start("many.txt out.prn");
  tmux.keys("Tab Tab Tab Tab Tab Tab Tab n F3");  // Sheet headings No
  ASSERT_TRUE(tmux.waitFor("Sheet 1 \u00b7 1 of \u22652 sent")) << tmux.screen();
  EXPECT_EQ(tmux.screen().substr(0, 26), "the first row of the file\n") << tmux.screen();
  tmux.keys("F6");
  ASSERT_TRUE(tmux.waitFor("Sheet 2 \u00b7 2 of 2 sent")) << tmux.screen();
  EXPECT_EQ(tmux.screen().substr(0, 9), "line 133\n") << tmux.screen();
  tmux.keys("F2");
  ASSERT_TRUE(tmux.waitFor("Print many.txt")) << tmux.screen();
  EXPECT_NE(tmux.screen().find("Sheet headings      No"), std::string::npos) << tmux.screen();
  EXPECT_NE(access((dir / "out.prn").c_str(), F_OK), 0) << "nothing is created for the view";

  // F10 in the view prints as F10 on the form, and the form tells what was sent.
  tmux.keys("F3");
  ASSERT_TRUE(tmux.waitFor("Sheet 1 \u00b7 1 of")) << tmux.screen();
  tmux.keys("F10");
  ASSERT_TRUE(runEnded()) << tmux.screen();
  EXPECT_TRUE(tmux.waitFor("2 sheets sent to out.prn")) << tmux.screen();
  EXPECT_EQ(readFile(dir / "out.prn"), batch({"--no-headings", "many.txt"}));
}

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

// In a UTF-8 terminal of 120x40 the view shows the characters the PDF prints, the heading
// underlined by the terminal (no "_" for its blanks) and 120 columns of the 160 of a sheet.
TEST_F(MainScreen, TheViewShowsEveryScriptAndFillsALargeTerminal) {
  writeScripts();
  start("scripts.txt", "LANG=C.UTF-8", 120, 40);
  tmux.keys("F3");
  ASSERT_TRUE(waitForView("columns 1-120 of 160")) << tmux.screen();
  const std::string screen = tmux.screen();
  for (const char* text : {"Ελληνικά", "кириллица", "漢字", "— café"})
    EXPECT_NE(screen.find(text), std::string::npos) << text << "\n" << screen;
  const std::vector<std::string> shown = rows();
  ASSERT_EQ(shown.size(), 40u) << screen;
  EXPECT_NE(shown[0].find("scripts.txt, filed"), std::string::npos) << shown[0];
  EXPECT_EQ(shown[0].find('_'), std::string::npos) << shown[0];
  EXPECT_TRUE(tmux.screen(true).starts_with("\x1B[4m")) << "the heading is underlined";
  EXPECT_EQ(shown[1].substr(shown[1].size() - 7), "line 67") << "the sheet's second page, past column 80";
  EXPECT_TRUE(shown[38].starts_with("Sheet 1 · 1 of ≥2 sent")) << shown[38];
  EXPECT_TRUE(shown[39].starts_with("F1 Help F2 Back")) << shown[39];
  tmux.keys("F2");
  ASSERT_TRUE(waitForFormAlone()) << tmux.screen();
  const std::vector<std::string> form = rows();
  ASSERT_EQ(form.size(), 40u);
  EXPECT_TRUE(form[0].starts_with("┌")) << form[0];
  EXPECT_TRUE(form[24].starts_with("F1 Help")) << "the form stays 80x25 at the top left";
}

// A terminal whose locale is not UTF-8 gets the glyphs of code page 437, and "?" for the rest.
TEST_F(MainScreen, WithoutAUtf8LocaleTheScreenShowsCodePage437) {
  writeScripts();
  start("scripts.txt", "env -u LANG -u LC_CTYPE", 120, 40);
  EXPECT_TRUE(tmux.screen().starts_with("┌──")) << tmux.screen();
  tmux.keys("F3");
  ASSERT_TRUE(tmux.waitFor("columns 1-120 of 160")) << tmux.screen();
  // A wide character shows as "?" and a blank, so that the columns stay in line.
  EXPECT_TRUE(rows()[1].starts_with("???????? ? ?????????, ? ?  ? café")) << rows()[1];
}

// A name in any script on the command line stands in the form as it is, and prints.
TEST_F(MainScreen, ANameInAnyScriptShowsOnTheFormAndFindsItsFile) {
  dir.write("日本.txt", "日本語のテキスト\n");
  start("日本.txt");
  EXPECT_NE(tmux.screen().find("│Print 日本.txt "), std::string::npos) << tmux.screen();
  tmux.keys("F3");
  ASSERT_TRUE(tmux.waitFor("日本語のテキスト")) << tmux.screen();
}

// A jump to a sheet far on is composed as a print run is: F2 or Esc abandons it and shows the sheet
// reached, a resize meanwhile lays the whole screen out anew, and F2 then shows the form alone.
TEST_F(MainScreen, AJumpIsAbandonedWithF2OrEscAndSurvivesAResize) {
  writeEndless();
  start("endless.txt", "LANG=C.UTF-8", 100, 30);
  tmux.keys("F3");
  ASSERT_TRUE(tmux.waitFor("Sheet 1 · 1 of ≥2 sent")) << tmux.screen();
  tmux.literal("99");
  tmux.keys("Enter F2");
  ASSERT_TRUE(tmux.waitFor("Stopped at sheet 2.")) << tmux.screen();
  EXPECT_NE(tmux.screen().find("Sheet 2 · 2 of ≥2 sent"), std::string::npos) << tmux.screen();
  tmux.literal("98");
  tmux.keys("Enter");
  tmux.resize(120, 40);
  tmux.keys("Escape");
  ASSERT_TRUE(tmux.waitUntil([](const std::string& screen) { return rowsOf(screen).size() == 40; }));
  ASSERT_TRUE(waitForView("Stopped at sheet 2.")) << tmux.screen();
  std::vector<std::string> shown = rows();
  ASSERT_EQ(shown.size(), 40u) << tmux.screen();
  EXPECT_TRUE(shown[38].starts_with("Sheet 2 · 2 of ≥2 sent")) << shown[38];
  EXPECT_NE(shown[38].find("Stopped at sheet 2."), std::string::npos) << shown[38];
  EXPECT_TRUE(shown[39].starts_with("F1 Help F2 Back F4 Miniature")) << shown[39];
  tmux.keys("F2");
  ASSERT_TRUE(waitForFormAlone()) << tmux.screen();
  EXPECT_TRUE(rows()[0].starts_with("┌")) << tmux.screen();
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
  EXPECT_TRUE(tmux.screen().starts_with("cross\nstar\ncross\n\n")) << tmux.screen();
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

TEST_F(MainScreen, AUtf8NameTypedIntoTheFileListIsFoundShownAndPrinted) {
  dir.write("r\xC3\xA9sum\xC3\xA9.txt", "caf\xC3\xA9 \xE2\x94\x82 \xE6\x97\xA5\xE6\x9C\xAC\n");
  start("'' out.prn");
  tmux.literal("r\xC3\xA9sum\xC3\xA9.txt");
  tmux.keys("Tab");
  ASSERT_TRUE(tmux.waitFor("Print r\xC3\xA9sum\xC3\xA9.txt")) << tmux.screen();
  EXPECT_EQ(tmux.screen().find("Hey!"), std::string::npos) << tmux.screen();
  tmux.keys("F10");
  ASSERT_TRUE(runEnded()) << tmux.screen();
  std::string printed = readFile(dir / "out.prn");
  EXPECT_NE(printed.find("r\x82sum\x82.txt, filed "), std::string::npos) << printed;
  EXPECT_NE(printed.find("caf\x82 \xB3 ????  "), std::string::npos) << printed;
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
  // The second argument names a file of text: the print would replace it.
  ASSERT_TRUE(tmux.waitFor("Hey! File holds text, which the print would replace; set 'Overwrite' to YES."))
      << tmux.screen();
  ASSERT_TRUE(tmux.waitFor("Overwrite? No")) << tmux.screen();
  tmux.keys("Tab y F10");
  ASSERT_TRUE(runEnded()) << tmux.screen();
  EXPECT_NE(readFile(dir / "out.prn").find("first file"), std::string::npos);
  EXPECT_TRUE(tmux.waitFor("Overwrite? No")) << "Overwrite goes back to No after a run";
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
// stop ends the run at once; what the printer did not take is lost.
TEST_F(MainScreen, F2EndsARunWhosePrinterHasStalled) {
  std::string big;
  for (int i = 0; i < 200000; ++i) big += "line " + std::to_string(i) + "\n";
  dir.write("big.txt", big);
  testing::StalledReader printer(dir / "printer");
  ASSERT_TRUE(printer.opened());
  start("big.txt printer");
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

TEST_F(MainScreen, OutputToTheTerminalRepaintsTheWholeScreenAfterwards) {
  start("a.txt CON");
  tmux.keys("F10");
  ASSERT_TRUE(runEnded()) << tmux.screen();
  std::string screen = tmux.screen();
  EXPECT_NE(screen.find("VELLIP 3.1"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Send to File"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("first file"), std::string::npos) << screen;
}

TEST_F(MainScreen, AFullDiskIsReportedAndTheProgramGoesOn) {
  start("a.txt /dev/full");
  tmux.keys("F10");
  ASSERT_TRUE(tmux.waitFor("Hey! Error writing the output: No space left on device")) << tmux.screen();
  tmux.keys("Space");
  ASSERT_TRUE(tmux.waitFor("F10 PrintFiles")) << tmux.screen();
  EXPECT_NE(tmux.screen().find("File /dev/full"), std::string::npos) << tmux.screen();
  EXPECT_EQ(tmux.screen().find("sent to"), std::string::npos) << "the alert has said what happened";
}

TEST_F(MainScreen, SigtermDuringARunClosesTheOutputAfterTheRowAndEnds) {
  std::string got = printIntoFifo([&] { kill(tmux.formPid(), SIGTERM); });
  EXPECT_TRUE(got.ends_with("\r\n\f\x1b@")) << got.substr(got.size() > 20 ? got.size() - 20 : 0);
  EXPECT_LT(got.size(), 4000000u);  // the whole file makes about 12 MB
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
  EXPECT_LT(got.size(), 4000000u);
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
  tmux.start("echo console text from before; cd " + testing::shellQuote(dir.path()) + " && SHELL=/bin/sh " +
             program + " a.txt; sleep 60");
  ASSERT_TRUE(tmux.waitFor("F10 PrintFiles")) << tmux.screen();
  tmux.keys("Tab Tab F9");  // on the Option field
  ASSERT_TRUE(tmux.waitFor("Please type exit to return to VELLIP.")) << tmux.screen();
  // The shell starts on a cleared terminal, without the text from before the program.
  EXPECT_EQ(tmux.screen().find("console text from before"), std::string::npos) << tmux.screen();
  EXPECT_TRUE(tmux.screen().starts_with("Please type exit")) << tmux.screen();
  tmux.literal("exit");
  tmux.keys("Enter");
  ASSERT_TRUE(tmux.waitFor("F10 PrintFiles")) << tmux.screen();
  EXPECT_NE(tmux.screen().find("Print a.txt"), std::string::npos);
  tmux.keys("Right");
  EXPECT_TRUE(tmux.waitFor("Option FX, 4 pages/sheet")) << tmux.screen();
}

// An interpreter without job control of its own: Ctrl-Z stops it alone, and the form is back
// with the keys its own again.
TEST_F(MainScreen, AnInterpreterStoppedByCtrlZGivesTheTerminalBack) {
  tmux.start("cd " + testing::shellQuote(dir.path()) + " && COMSPEC=/bin/cat " + program +
             " a.txt; echo exit status $?; sleep 60");
  ASSERT_TRUE(tmux.waitFor("F10 PrintFiles")) << tmux.screen();
  tmux.keys("Tab Tab F9");  // on the Option field
  ASSERT_TRUE(tmux.waitFor("Please type exit to return to VELLIP.")) << tmux.screen();
  tmux.keys("C-z");
  ASSERT_TRUE(tmux.waitFor("F10 PrintFiles")) << tmux.screen();
  tmux.keys("Right");
  EXPECT_TRUE(tmux.waitFor("Option FX, 4 pages/sheet")) << tmux.screen();
}

}  // namespace
}  // namespace vellip
