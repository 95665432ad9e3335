#include "driver/print_run.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <thread>

#include "engine/print_console.h"
#include "records/print_settings.h"
#include "testing/print_fixture.h"
#include "testing/private_spooler.h"
#include "testing/run_program.h"
#include "testing/saved_variables.h"
#include "testing/stalled_reader.h"

namespace vellip {
namespace {

using testing::readFile;
using testing::sheet;

class PrintRun : public testing::PrintTest {};

TEST_F(PrintRun, SendsCodesAroundTheSheetsAndClearsTheFileList) {
  std::strcpy(printOptions[6].resetCodes, "\\027@");
  std::strcpy(printOptions[6].setupCodes, "S\\001");
  std::strcpy(printSettings.fileLines[0], "kept until the run");
  printSettings.overwrite = 1;
  dir.write("sub/b1", "b\n");
  dir.write("sub/a1", "a\n");
  dir.write("sub/a2", "");
  EXPECT_EQ(printFiles({dir / "sub/?1"}), "\x1B@S\x01" + sheet({"a    |", "b    |", "     |"}) + "\x1B@");
  EXPECT_STREQ(printSettings.fileLines[0], "");
  EXPECT_EQ(printSettings.overwrite, 0);
  EXPECT_FALSE(report.troubleReported);
  EXPECT_NE(std::find(console.log.begin(), console.log.end(), "prompt: " + dir / "sub/a1:"),
            console.log.end());

  // Empty files in Continuous mode: only the codes.
  EXPECT_EQ(print({"", ""}), "\x1B@S\x01\x1B@");
}

// The batch mode names standard input "-"; the run counts the sheets it sends.
TEST_F(PrintRun, StandardInputIsReadWhereTheBatchModeNamesIt) {
  ASSERT_NE(std::freopen(dir.write("piped", "1\n2\n3\n4\n5\n").c_str(), "rb", stdin), nullptr);
  printSettings.printSides = Odd;
  moreFiles = {dir.write("more", "m\n")};
  const std::string a = dir.write("a", "a\n");
  report = runPrint(matchFileList({a, "-"}, "-"), printSettings.outputPath, console,
                    {.printer = {}, .standardStreams = true});
  EXPECT_EQ(readFile(output), sheet({"a    |3", "1    |4", "2    |5"}));  // sheet 2 is even
  EXPECT_EQ(report.sheetsSent, 1);
  EXPECT_NE(std::find(console.log.begin(), console.log.end(), "prompt: (standard input):"),
            console.log.end());
  EXPECT_TRUE(moreFiles.empty()) << "the names beyond the lines go with them";

  // Elsewhere "-" is a file name like any other.
  report = runPrint(matchFileList({"-"}), printSettings.outputPath, console);
  EXPECT_TRUE(report.troubleReported);
  EXPECT_EQ(console.log.back(), "alert: Can't find file -");
}

TEST_F(PrintRun, StopWhileReadingStillPrintsTheSheetBuilt) {
  console.events = {0, 0, 0, KeyF2, 'y'};  // after "1\n2\n"
  // The third line and the second file are missing, but the sheet already begun is filled up with
  // blank rows and sent.
  EXPECT_EQ(print({"1\n2\n3\n", "second file\n"}), sheet({"1    |", "2    |", "     |"}));
  EXPECT_TRUE(report.stopped);
  EXPECT_STREQ(printSettings.fileLines[0], "");
}

TEST_F(PrintRun, AFileGoneBeforeTheRunIsReportedAndTheRunGoesOn) {
  EXPECT_EQ(printFiles({dir / "gone.txt", dir.write("here", "x\n")}), sheet({"x    |", "     |", "     |"}));
  EXPECT_TRUE(report.troubleReported);
  EXPECT_EQ(console.log.front(), "alert: Can't find file " + dir / "gone.txt");
}

TEST_F(PrintRun, AnOutputThatCannotBeOpenedIsReportedAndNothingWritten) {
  // Just a marker: the run prints the contents given to print below, and this entry shows whether
  // it cleared the list.
  std::strcpy(printSettings.fileLines[0], "a.txt");
  std::string missing = dir / "no/such/dir";
  std::strcpy(printSettings.outputPath, missing.c_str());
  print({"x\n"});
  EXPECT_TRUE(report.troubleReported);
  // A single entry means that no prompt for a file was shown, before the alert or after it.
  ASSERT_EQ(console.log.size(), 1u);
  EXPECT_TRUE(console.log[0].starts_with("alert: Cannot open " + missing)) << console.log[0];
  EXPECT_STREQ(printSettings.fileLines[0], "a.txt");  // the user corrects the output and tries again
}

TEST_F(PrintRun, AFullDiskEndsTheRunSoonAndIsReported) {
  // This device opens normally and fails each write with "no space left", so the trouble shows up
  // while writing and not at the opening.
  std::strcpy(printSettings.outputPath, "/dev/full");
  std::strcpy(printSettings.fileLines[0], "a.txt");
  print({"x\n"});
  EXPECT_TRUE(report.troubleReported);
  ASSERT_FALSE(console.log.empty());
  EXPECT_EQ(console.log.back(), "alert: Error writing the output: No space left on device");
  EXPECT_STREQ(printSettings.fileLines[0], "a.txt");  // the output failed: the list stays

  // 100000 sheets: the run gives up once the writes fail, long before the last one.
  console.log.clear();
  std::string lines;
  // Three rows by two columns take 6 lines a sheet, and 600000 / 6 = 100000 sheets.
  for (int i = 0; i < 600000; ++i) lines += "y\n";
  print({lines});
  EXPECT_TRUE(report.troubleReported);
  // The field stopped stands for a stop by the user; a failing output is told through
  // troubleReported alone.
  EXPECT_FALSE(report.stopped);
  EXPECT_EQ(std::count(console.log.begin(), console.log.end(), "message: Printing sheet 99999"), 0);
  // However many sheets were still to come, the failure is reported once.
  EXPECT_EQ(
      std::count_if(console.log.begin(), console.log.end(), [](auto& l) { return l.starts_with("alert"); }),
      1);
}

TEST_F(PrintRun, AFifoThatNobodyReadsIsWaitedForAndF2StillWorks) {
  std::string fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::strcpy(printSettings.outputPath, fifo.c_str());
  std::strcpy(printSettings.fileLines[0], "a.txt");
  // A look finds nothing, a stop is not confirmed, then one is.
  console.events = {0, KeyF2, 'n', 0, KeyF2, 'y'};
  print({"x\n"});
  EXPECT_TRUE(report.troubleReported);
  std::string waiting = "message: Waiting for a reader of " + fifo;
  EXPECT_EQ(std::count(console.log.begin(), console.log.end(), waiting), 3);
  EXPECT_EQ(console.log.back(), "alert: Nobody reads " + fifo + "; nothing was sent.");
  EXPECT_STREQ(printSettings.fileLines[0], "a.txt");

  // A reader that comes while the run waits gets the whole output.
  struct ReaderComes : testing::ScriptedConsole {
    int readEvent() override {
      if (reader < 0) reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      return 0;
    }
    std::string fifo;
    int reader = -1;
  } comes;
  comes.fifo = fifo;
  std::vector<std::string> files = {dir.write("f", "x\n")};
  report = runPrint(matchFileList(files), printSettings.outputPath, comes);
  ASSERT_GE(comes.reader, 0);
  std::string got;
  testing::readFifo(comes.reader, got, std::string::npos);
  close(comes.reader);
  EXPECT_FALSE(report.troubleReported);
  EXPECT_EQ(got, sheet({"x    |", "     |", "     |"}));
}

// A reader that has stopped reading: F2 and Y come only once the FIFO is full, and the confirmed
// stop ends the run at once; what the output still held is lost, and the run counts as stopped.
// The grace for the reader is none here (the writer's own test moves a clock through it).
TEST_F(PrintRun, AStopEndsTheRunWhileTheReaderHasStalled) {
  testing::SavedVariables saved({"VELLIP_TEST_STALL_GRACE"});
  setenv("VELLIP_TEST_STALL_GRACE", "0", 1);
  testing::StalledReader reader(dir / "fifo");
  ASSERT_TRUE(reader.opened());
  std::strcpy(printSettings.outputPath, (dir / "fifo").c_str());
  struct Stalled : testing::ScriptedConsole {
    explicit Stalled(testing::StalledReader& r) : reader(r) {}
    int readEvent() override { return reader.full() ? ScriptedConsole::readEvent() : 0; }
    testing::StalledReader& reader;
  } stalled(reader);
  stalled.events = {KeyF2, 'y'};
  std::string lines;
  for (int i = 0; i < 200000; ++i) lines += std::to_string(i) + "\n";  // far more than the FIFO holds
  report = runPrint(matchFileList({dir.write("big.txt", lines)}), printSettings.outputPath, stalled);
  EXPECT_TRUE(report.stopped);
  EXPECT_FALSE(report.troubleReported);
  EXPECT_TRUE(stalled.events.empty());
  EXPECT_EQ(
      std::count_if(stalled.log.begin(), stalled.log.end(), [](auto& l) { return l.starts_with("alert"); }),
      0);
}

TEST_F(PrintRun, ASpoolerThatCannotBeReachedIsQuotedAndTheFileListKept) {
  const char* saved = std::getenv("CUPS_SERVER");
  std::string server = saved == nullptr ? "" : saved;
  setenv("CUPS_SERVER", (dir / "none.sock").c_str(), 1);  // no spooler listens there
  std::strcpy(printSettings.outputPath, "PRN");
  std::strcpy(printSettings.fileLines[0], "a.txt");
  print({"x\n"});
  EXPECT_TRUE(report.troubleReported);
  EXPECT_EQ(console.log.back(), "alert: The printer spooler at " + dir / "none.sock" +
                                    " does not answer (Host is down); nothing was sent to the printer.");
  // A named queue is the one the messages and the summary name.
  const std::vector<std::string> files{dir / "f0"};
  PrintRunReport named = runPrint(matchFileList(files), "PRN", console, {.printer = "office"});
  if (saved == nullptr) unsetenv("CUPS_SERVER");
  if (saved != nullptr) setenv("CUPS_SERVER", server.c_str(), 1);
  EXPECT_EQ(console.log.back(), "alert: The printer spooler at " + dir / "none.sock" +
                                    " does not answer (Host is down); nothing was sent to office.");
  EXPECT_EQ(sentReport(named, "PRN"), "No sheet was sent to office");
  EXPECT_STREQ(printSettings.fileLines[0], "a.txt");  // the user may print again
}

// F2 while the spooler keeps silent stops the run at once, as a confirmed stop does: no alert, and
// no wait for the bound on the spooler's silence.
TEST_F(PrintRun, F2StopsTheWaitForASilentSpooler) {
  testing::BrokenSpooler spooler;
  struct Waiting : testing::ScriptedConsole {
    explicit Waiting(testing::BrokenSpooler& s) : spooler(s) {}
    int readEvent() override { return spooler.asked() ? ScriptedConsole::readEvent() : 0; }
    testing::BrokenSpooler& spooler;
  } waiting(spooler);
  waiting.events = {KeyF2, 'y'};
  const std::vector<std::string> files{dir.write("a.txt", "x\n")};
  const char* saved = std::getenv("CUPS_SERVER");
  std::string server = saved == nullptr ? "" : saved;
  setenv("CUPS_SERVER", spooler.server().c_str(), 1);
  // On a thread of its own, libcups reads CUPS_SERVER afresh.
  std::thread([&] { report = runPrint(matchFileList(files), "PRN", waiting, {.printer = "office"}); }).join();
  if (saved == nullptr) unsetenv("CUPS_SERVER");
  if (saved != nullptr) setenv("CUPS_SERVER", server.c_str(), 1);
  EXPECT_TRUE(spooler.asked());
  EXPECT_TRUE(report.stopped);
  EXPECT_FALSE(report.troubleReported);
  EXPECT_TRUE(waiting.events.empty());
  EXPECT_EQ(waiting.log, std::vector<std::string>{"message: Stop printing? (y/n)"});
}

// F2 or a stop signal while the spooler takes none of the document stops the run as a confirmed
// stop does, well before the spooler's bound on its silence: short of its last sheet, with no
// alert, and the job is given up once the spooler has taken nothing for a second after the stop.
// One that reads on at the stop gets the end of the sheet, and the job. The run is asked for a
// stop only while the spooler takes no bytes.
TEST_F(PrintRun, AStopWhileTheSpoolerTakesNoBytesEndsTheRun) {
  std::string text;  // far more than the connection's buffers hold: the writes stall before its end
  for (int i = 1; text.size() < (16 << 20); ++i) text += "line " + std::to_string(i) + "\n";
  const std::vector<std::string> files{dir.write("big.txt", text)};
  const int wholeRun = runPrint(matchFileList(files), dir / "whole.prn", console, {}).sheetsSent;
  struct Stalled : testing::ScriptedConsole {
    explicit Stalled(testing::BrokenSpooler& s) : spooler(s) {}
    int readEvent() override {
      if (!spooler.stoppedReading()) return 0;
      signalled = signalWhenStalled;
      int event = ScriptedConsole::readEvent();
      if (event == 'y' && readsOnAtStop) spooler.resumeReading(answersAtStop);
      return event;
    }
    testing::BrokenSpooler& spooler;
    bool signalWhenStalled = false, readsOnAtStop = false, answersAtStop = true;
  };
  struct Case {
    std::deque<int> events;
    bool signal, readsOn;
    int job;
    bool answers = true;
  } cases[] = {{{KeyF2, 'y'}, false, false, 0},
               {{}, true, false, 0},
               {{KeyF2, 'y'}, false, true, 7},
               // It takes the whole document and never answers: the job is given up, not taken.
               {{KeyF2, 'y'}, false, true, 0, false}};
  const char* saved = std::getenv("CUPS_SERVER");
  std::string server = saved == nullptr ? "" : saved;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.signal ? "signal" : "F2") + (c.readsOn ? ", the spooler reads on" : "") +
                 (c.answers ? "" : " and keeps silent"));
    testing::BrokenSpooler spooler(testing::BrokenSpooler::StopsReadingTheDocument{});
    Stalled stalled(spooler);
    stalled.events = c.events;
    stalled.signalWhenStalled = c.signal;
    stalled.readsOnAtStop = c.readsOn;
    stalled.answersAtStop = c.answers;
    stalled.rate = {INT32_MAX, std::chrono::hours(1)};  // no look between the rows
    setenv("CUPS_SERVER", spooler.server().c_str(), 1);
    // On a thread of its own, libcups reads CUPS_SERVER afresh.
    std::thread([&] {
      report = runPrint(matchFileList(files), "PRN", stalled, {.printer = "office"});
    }).join();
    EXPECT_TRUE(spooler.stoppedReading());
    EXPECT_TRUE(report.stopped);
    EXPECT_FALSE(report.troubleReported);
    EXPECT_LT(report.sheetsSent, wholeRun);
    EXPECT_EQ(report.jobId, c.job);
    EXPECT_TRUE(stalled.events.empty());
    EXPECT_EQ(std::count(stalled.log.begin(), stalled.log.end(), "message: Stop printing? (y/n)"),
              c.signal ? 0 : 1);
    EXPECT_EQ(spooler.connections(), 1);  // the queue's lookup and the job alike
  }
  if (saved == nullptr) unsetenv("CUPS_SERVER");
  if (saved != nullptr) setenv("CUPS_SERVER", server.c_str(), 1);
}

// The spooler's title: the first file without its directory, how many more, standard input by a
// name of its own; a name that is not UTF-8 is read as code page 437.
TEST(JobTitle, NamesTheFirstFileAndHowManyMore) {
  EXPECT_EQ(jobTitle({"src/a.txt"}, false), "a.txt");
  EXPECT_EQ(jobTitle({"a.txt", "b.txt", "c.txt"}, false), "a.txt and 2 more");
  EXPECT_EQ(jobTitle({"-", "b.txt"}, true), "(standard input) and 1 more");
  EXPECT_EQ(jobTitle({"-"}, false), "-");
  EXPECT_EQ(jobTitle({"caf\x82.txt"}, false), "caf\u00e9.txt");
  std::strcpy(printSettings.title, "Build log");
  EXPECT_EQ(jobTitle({"-", "b.txt"}, true), "Build log");
  printSettings.title[0] = '\0';
}

// The message row and the batch summary: the spooler's queue and job in place of the device name,
// the name cut from the left when the row is short, the job never cut.
TEST(SentReport, NamesTheQueueAndTheJob) {
  struct Case {
    int sheets;
    bool stopped;
    std::string queue;
    int job;
    std::string output;
    std::size_t room;
    std::string expected;
  } cases[] = {
      {12, false, "office", 42, "PRN", 0, "12 sheets sent to office (job 42)"},
      {0, false, "office", 0, "PRN", 0, "No sheet was sent to office"},
      {1, true, "", 0, "out.prn", 0, "1 sheet sent to out.prn (stopped)"},
      {2, false, "", 0, "out\u202E\x1b.prn", 0, "2 sheets sent to out<U+202E>^[.prn"},
      {3, false, "a-queue-with-a-long-name", 9, "PRN", 40, "3 sheets sent to ...-a-long-name (job 9)"},
  };
  for (const Case& c : cases) {
    PrintRunReport report;
    report.sheetsSent = c.sheets;
    report.stopped = c.stopped;
    report.queue = c.queue;
    report.jobId = c.job;
    EXPECT_EQ(sentReport(report, c.output, c.room), c.expected);
  }
}

TEST_F(PrintRun, EveryBuiltInOptionPrintsItsSheetFormat) {
  struct Case {
    int option;
    std::string codes;  // reset and setup
    int rows, width;    // rows of a sheet and width of the left column
    std::string gutter;
  } cases[] = {
      {0,
       "\x1B@\x1B!\x05\x1B"
       "3!",
       66, 79, "  "},
      {1,
       "\x1B@\x1B!\x05\x1B"
       "A\x05\x1BS1",
       66 + 8 + 66, 79, "  "},
      {2,
       "\x1B@\x1B!\x05\x1B"
       "0",
       80, 79, "  "},
      {3,
       "\x1B@\x1B!\x05\x1B"
       "3\r\x1BS1",
       160, 79, "  "},
      {4,
       "\x1B@\x1B!\x05\x1B"
       "0",
       80, 50, "    "},
      {5,
       "\x1B"
       "E\x1B&l1o5.06c8e75f0L\x1B(10U\x1B(s16.66h0T\x1B&a8l176M",
       66, 80, "        "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    SetUp();
    printSettings.optionNumber = static_cast<std::int16_t>(c.option);
    printSettings.columnDivider = 0;
    char message[MessageLength + 1] = "";
    computeSheetGeometry(message);
    ASSERT_STREQ(message, "");
    std::string out = print({"left\n"});
    std::string reset = c.codes.substr(0, 2);  // every built-in reset code is two bytes
    ASSERT_TRUE(out.starts_with(c.codes + "left" + std::string(c.width - 4, ' ') + c.gutter))
        << out.substr(0, 200);
    ASSERT_TRUE(out.ends_with("\r\n\f" + reset));
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), c.rows);
  }
}

}  // namespace
}  // namespace vellip
