// The print server's filter run as the spooler runs it, without a spooler: its arguments,
// standard input, the job's options, the log lines on standard error and the exit status, with
// the document checked by the tools people check PDFs with.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "records/configuration_file.h"
#include "records/print_settings.h"
#include "testing/pdf_tools.h"
#include "testing/run_program.h"
#include "testing/temp_dir.h"

namespace vellip {
namespace {

using testing::numberedLines;
using testing::ProgramResult;
using testing::rowWith;
using testing::runProgram;
using testing::TempDir;
using testing::tool;

int pageCount(const std::string& pdf) {
  std::string info = tool("pdfinfo", {pdf});
  std::size_t at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

class Filter : public ::testing::Test {
 protected:
  void SetUp() override { dir.write("job.txt", numberedLines(200)); }
  // Runs the filter with the job's arguments; `file` empty reads `input` on standard input.
  ProgramResult filter(const std::string& options, const std::string& file = "job.txt",
                       const std::string& input = {}, std::vector<std::string> env = {}) {
    std::vector<std::string> args{"12", "ann", "Quarterly notes", "1", options};
    if (!file.empty()) args.push_back(file);
    env.push_back("TZ=UTC");
    return runProgram(VELLIP_FILTER_BINARY,
                      {.args = args, .input = input, .env = env, .directory = dir.path()});
  }
  // The document of a run, checked and saved, as pdftotext lays it out.
  std::string layout(const ProgramResult& run, const std::string& name = "out.pdf") {
    EXPECT_TRUE(run.out.starts_with("%PDF-")) << run.out.substr(0, 40) << run.err;
    std::string pdf = dir.write(name, run.out);
    tool("qpdf", {"--check", pdf});
    return tool("pdftotext", {"-layout", pdf, "-"});
  }
  TempDir dir;
};

TEST_F(Filter, TheJobComesOutAsSheetsHeadedWithItsTitleAndTimes) {
  const std::string times = " time-at-creation=1700000000 time-at-processing=1700000100";
  const std::string heading = "Quarterly notes, filed 11/14/23 22:13:20, printed 11/14/23 22:15:00, sheet 1";
  // From the file named, and from standard input, with no HOME and nothing else in the
  // environment, as the spooler's own user has.
  auto named = filter("vellip-option=0" + times);
  std::vector<std::string> bare{"-i", "TZ=UTC"};
  for (const char* sanitizer : {"ASAN_OPTIONS", "LSAN_OPTIONS"})  // the sanitizer build's own settings
    if (const char* value = getenv(sanitizer)) bare.push_back(std::string(sanitizer) + "=" + value);
  for (const char* arg : {VELLIP_FILTER_BINARY, "12", "ann", "Quarterly notes", "1"}) bare.push_back(arg);
  bare.push_back("vellip-option=0" + times);
  auto piped = runProgram("/usr/bin/env", {.args = bare, .input = numberedLines(200)});
  for (const ProgramResult* run : {&named, &piped}) {
    ASSERT_EQ(run->status, 0) << run->err;
    EXPECT_EQ(run->err.find("ERROR"), std::string::npos) << run->err;
    std::string text = layout(*run);
    EXPECT_NE(text.find(heading), std::string::npos) << text;
    EXPECT_NE(rowWith(text, "line 1 ").find("line 67"), std::string::npos) << text;  // two columns
    EXPECT_EQ(pageCount(dir / "out.pdf"), 2);
    EXPECT_NE(tool("pdfinfo", {dir / "out.pdf"}).find("Title:           Quarterly notes\n"),
              std::string::npos);
  }
  // A job's title names the document, its control bytes shown as the heading shows them.
  auto titled =
      runProgram(VELLIP_FILTER_BINARY,
                 {.args = {"12", "ann", "a\033]0;b\a\033[2Jc", "1", "", "job.txt"}, .directory = dir.path()});
  ASSERT_EQ(titled.status, 0) << titled.err;
  EXPECT_NE(layout(titled).find("a^[]0;b^G^[[2Jc, filed "), std::string::npos);
  EXPECT_NE(tool("pdfinfo", {dir / "out.pdf"}).find("Title:           a^[]0;b^G^[[2Jc\n"), std::string::npos);
  // Without the job's times, the date of printing is now and the job counts as filed then.
  std::string text = layout(filter(""));
  EXPECT_NE(text.find("Quarterly notes, filed "), std::string::npos) << text;
}

TEST_F(Filter, TheJobsOptionsChooseTheSettings) {
  struct Case {
    std::string options;
    std::string row1;  // what the row of "line 1" holds besides it, or "" for nothing
    bool heading;
  } cases[] = {
      {"vellip-option=4", "line 161", true},                       // three columns of 80 lines
      {"vellip-option='FX, 3 NARROW columns'", "line 161", true},  // by its name, in any case
      {"vellip-option=2 vellip-headings=no vellip-divider=10", " line 81", false},
      {"vellip-headings=false vellip-first=2", "", false},                // the second sheet alone
      {"finishings=3 number-up=1 job-uuid=urn:uuid:1", "line 67", true},  // others' options
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    auto run = filter(c.options);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("WARNING"), std::string::npos) << run.err;
    std::string text = layout(run);
    EXPECT_EQ(text.find("Quarterly notes") != std::string::npos, c.heading) << text;
    if (c.row1.empty()) {
      EXPECT_EQ(rowWith(text, "line 1 "), "") << text;
    } else {
      EXPECT_NE(rowWith(text, "line 1 ").find(c.row1), std::string::npos) << text;
    }
  }
}

TEST_F(Filter, TheListingSettingsAreOptionsToo) {
  std::string words;
  for (int i = 0; i < 20; ++i) words += "words ";
  dir.write("listing.txt", "a\tb\n" + words + "\n");
  struct Case {
    std::string options, shows, hides;
  } cases[] = {
      {"vellip-line-numbers=yes", "   1 a       b", "\na       b"},
      {"vellip-tab-width=2", "\na b", "a       b"},
      {"vellip-title=Report", "Report, filed ", "Quarterly notes"},
      {"vellip-split=width", "words w\nords words", "words\nwords"},
      {"vellip-split=words", "words\nwords", "\nords"},
      {"vellip-split=no", "words w", "\nords"},
      {"vellip-sheet-count=yes", "Quarterly notes, filed ", "sheet 1\n"},
      {"vellip-heading='%N|%D' vellip-date-format=iso vellip-footer=%S", "Quarterly notes|20", "filed"},
  };
  for (const Case& c : cases) {
    auto run = filter(c.options, "listing.txt");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("WARNING"), std::string::npos) << c.options << run.err;
    std::string text = layout(run);
    EXPECT_NE(text.find(c.shows), std::string::npos) << c.options << "\n" << text;
    EXPECT_EQ(text.find(c.hides), std::string::npos) << c.options << "\n" << text;
  }
}

// The job's document on standard input is counted from a copy; a heading's unknown field is
// a warning, and the heading stays the usual one.
TEST_F(Filter, StandardInputIsCountedAndAnUnknownFieldIsAWarning) {
  auto run = filter("vellip-sheet-count=yes vellip-heading=%q", "", "one\n");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(
      run.err.find("WARNING: Option vellip-heading=%q ignored: vellip-heading takes the fields %n %N %d "
                   "%t %D %T %s %S %i %%, not %q."),
      std::string::npos)
      << run.err;
  const std::string text = layout(run);
  EXPECT_NE(text.find("Quarterly notes, filed "), std::string::npos) << text;
  EXPECT_NE(text.find("sheet 1 of 1"), std::string::npos) << text;
  EXPECT_NE(text.find("one"), std::string::npos) << text;
}

// A job's time past the year 9999 is a warning, and the server's time dates the heading.
TEST_F(Filter, AJobsTimePastTheYear9999IsAWarning) {
  const std::string range =
      " takes seconds from 0 to 253402300799 (9999-12-31 23:59:59 UTC); the server's time is used.\n";
  auto run = filter("time-at-creation=67768036191676799 time-at-processing=1700000100");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.err.starts_with(
      "WARNING: Option time-at-creation=67768036191676799 ignored: time-at-creation" + range))
      << run.err;
  std::string text = layout(run);
  EXPECT_NE(text.find("Quarterly notes, filed 11/14/23 22:15:00, printed 11/14/23 22:15:00"),
            std::string::npos)
      << text;
  run = filter("time-at-creation=1700000000 time-at-processing=253402300800", "job.txt", {},
               {"SOURCE_DATE_EPOCH=1700000200"});
  EXPECT_TRUE(run.err.starts_with(
      "WARNING: Option time-at-processing=253402300800 ignored: time-at-processing" + range))
      << run.err;
  text = layout(run);
  EXPECT_NE(text.find("Quarterly notes, filed 11/14/23 22:13:20, printed 11/14/23 22:16:40"),
            std::string::npos)
      << text;
  run = filter("", "job.txt", {}, {"SOURCE_DATE_EPOCH=67768036191676799"});
  EXPECT_TRUE(
      run.err.starts_with("WARNING: SOURCE_DATE_EPOCH takes seconds from 0 to 253402300799 (9999-12-31 "
                          "23:59:59 UTC): 67768036191676799; the server's time is used.\n"))
      << run.err;
  EXPECT_TRUE(std::regex_search(layout(run), std::regex("Quarterly notes, filed \\d\\d/\\d\\d/\\d\\d ")));
}

// The queue's page size, as its PPD has it for the job: a queue whose paper is Letter.
constexpr const char* LetterQueue = R"ppd(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "LETTER.PPD"
*Manufacturer: "Test"
*Product: "(Test)"
*ModelName: "Letter queue"
*NickName: "Letter queue"
*OpenUI *PageSize/Media Size: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: Letter
*PageSize Letter/US Letter: "<</PageSize[612 792]>>setpagedevice"
*PageSize A4/A4: "<</PageSize[595 842]>>setpagedevice"
*CloseUI: *PageSize
*DefaultPaperDimension: Letter
*PaperDimension Letter/US Letter: "612 792"
*PaperDimension A4/A4: "595 842"
)ppd";

TEST_F(Filter, ThePagesTakeTheQueuesPaper) {
  const std::string ppd = "PPD=" + dir.write("letter.ppd", LetterQueue);
  struct Case {
    std::string options;
    std::vector<std::string> env;
    std::string size;
  } cases[] = {
      {"", {ppd, "LC_PAPER=C"}, "792 x 612 pts (letter)"},
      {"media=A4", {ppd}, "(A4)"},
      {"PageSize=A4", {ppd}, "(A4)"},
      {"vellip-paper=a4", {ppd}, "(A4)"},
      {"media=na_letter_8.5x11in", {"LC_PAPER=C"}, "792 x 612 pts (letter)"},
      {"vellip-paper=letter", {"LC_PAPER=C"}, "792 x 612 pts (letter)"},
      {"media=iso_a5_148x210mm", {"LC_PAPER=C"}, "595.276 x 419.528 pts"},
      {"vellip-paper=legal", {ppd}, "1008 x 612 pts"},
  };
  for (const Case& c : cases) {
    auto run = filter(c.options, "job.txt", {}, c.env);
    ASSERT_EQ(run.status, 0) << run.err;
    layout(run);
    EXPECT_NE(tool("pdfinfo", {dir / "out.pdf"}).find(c.size), std::string::npos) << c.options;
  }
}

TEST_F(Filter, AnUnknownOrUnusableOptionIsAWarningAndTheDefaultStands) {
  struct Case {
    std::string option, warning;
  } cases[] = {
      {"vellip-colour=red", "WARNING: Unknown option vellip-colour=red ignored.\n"},
      {"vellip-divider=13",
       "WARNING: Option vellip-divider=13 ignored: vellip-divider takes a number from 0 to 12.\n"},
      {"vellip-option=7",
       "WARNING: Option vellip-option=7 ignored: vellip-option names option 7, which has no "
       "name and cannot be chosen.\n"},
      {"vellip-option=12",
       "WARNING: Option vellip-option=12 ignored: vellip-option takes an option's number (0 "
       "to 9) or name.\n"},
      {"vellip-headings=maybe",
       "WARNING: Option vellip-headings=maybe ignored: vellip-headings takes yes|no.\n"},
      {"vellip-sides=left", "WARNING: Option vellip-sides=left ignored: vellip-sides takes both|odd|even.\n"},
      {"vellip-paper=huge",
       "WARNING: Option vellip-paper=huge ignored: vellip-paper takes the name of a paper, "
       "such as a4 or letter.\n"},
      {"vellip-split=maybe",
       "WARNING: Option vellip-split=maybe ignored: vellip-split takes width|words|yes|no.\n"},
      {"vellip-tab-width=17",
       "WARNING: Option vellip-tab-width=17 ignored: vellip-tab-width takes a number from 1 to 16.\n"},
      {"vellip-first=0",
       "WARNING: Option vellip-first=0 ignored: vellip-first takes a number from 1 to "
       "2147483647.\n"},
      {"vellip-x='a\033[2Jb'", "WARNING: Unknown option vellip-x=a^[[2Jb ignored.\n"},
  };
  for (const Case& c : cases) {
    auto run = filter(c.option);
    EXPECT_EQ(run.status, 0) << c.option << run.err;
    EXPECT_TRUE(run.err.starts_with(c.warning)) << run.err;
    // The default stands: option 0's two columns, with headings.
    std::string text = layout(run);
    EXPECT_NE(rowWith(text, "line 1 ").find("line 67"), std::string::npos) << c.option << text;
    EXPECT_NE(text.find("Quarterly notes"), std::string::npos) << c.option;
  }
}

TEST_F(Filter, TheSharedSettingsOfTheSystemAreTheDefaults) {
  const PrintSettings saved = printSettings;
  printSettings.optionNumber = 4;
  printSettings.sheetHeadings = 0;
  ConfigurationImage image = configurationImage(0, 1);
  printSettings = saved;
  dir.write("site/vellip/VELLIP.CFG", std::string(image.begin(), image.end()));
  std::vector<std::string> env{"XDG_CONFIG_DIRS=" + dir / "none:" + dir / "site"};
  std::string text = layout(filter("", "job.txt", {}, env));
  EXPECT_NE(rowWith(text, "line 1 ").find("line 161"), std::string::npos) << text;
  EXPECT_EQ(text.find("Quarterly notes"), std::string::npos) << text;
  // The job's options go over them.
  text = layout(filter("vellip-option=0 vellip-headings=yes", "job.txt", {}, env));
  EXPECT_NE(rowWith(text, "line 1 ").find("line 67"), std::string::npos) << text;
  EXPECT_NE(text.find("Quarterly notes"), std::string::npos) << text;
}

TEST_F(Filter, AnyInputGivesADocumentAndEveryFailureAnErrorLine) {
  std::string binary;
  for (int i = 0; i < 70000; ++i) binary += static_cast<char>((i * 7919) % 256);
  for (const std::string& input : {std::string(), binary, std::string(5, '\f')}) {
    auto run = filter("", "", input);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("ERROR"), std::string::npos) << run.err;
    layout(run);
    EXPECT_GE(pageCount(dir / "out.pdf"), 1);
  }
  struct Case {
    std::vector<std::string> args;
    std::string error;
  } failures[] = {
      {{"12", "ann", "t", "1"}, "ERROR: Usage: vellip-filter job-id user title copies options [file]\n"},
      {{"12", "ann", "t", "1", "", "a", "b"},
       "ERROR: Usage: vellip-filter job-id user title copies options [file]\n"},
      {{"12", "ann", "t", "1", "", "missing.txt"},
       "ERROR: Can't open file missing.txt: No such file or directory\n"},
  };
  for (const Case& c : failures) {
    auto run = runProgram(VELLIP_FILTER_BINARY, {.args = c.args, .directory = dir.path()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.error);
    EXPECT_EQ(run.out, "");
  }
  // An output that cannot take the document: a full disk, standard output closed (the filter
  // starts as the program does: /dev/null holds the descriptor, and the run to it fails), and a
  // next filter that quits when it has read a little of a document far larger than a pipe holds.
  dir.write("big.txt", numberedLines(20000));
  struct Output {
    const char* redirection;
    std::string error;
  } outputs[] = {
      {" job.txt >/dev/full", "ERROR: Error writing the output: No space left on device\n"},
      {" job.txt >&-", "ERROR: Error writing the output: Bad file descriptor\n"},
      {" big.txt | head -c 1000 >/dev/null; exit ${PIPESTATUS[0]}",
       "ERROR: Error writing the output: Broken pipe\n"},
  };
  for (const Output& o : outputs) {
    auto run = runProgram("/bin/bash",
                          {.args = {"-c", std::string(VELLIP_FILTER_BINARY) + " 1 u t 1 ''" + o.redirection},
                           .directory = dir.path()});
    EXPECT_EQ(run.status, 1) << o.redirection;
    EXPECT_EQ(run.err, o.error) << o.redirection;
  }
}

// Text a Ctrl-Z or zero bytes leave out is a warning in the server's log, and the job prints.
TEST_F(Filter, TextLeftOutIsAWarningInTheLog) {
  using namespace std::string_literals;
  auto run = filter("", "",
                    "a\0b\nc\0d\nabc\x1A"
                    "def\nline2\n"s);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("WARNING: Quarterly notes: its text ends at the Ctrl-Z at byte 11; the 10 bytes "
                         "after it are not printed.\n"
                         "WARNING: Quarterly notes: 2 lines are cut at a zero byte; the rest of each is not "
                         "printed.\n"),
            std::string::npos)
      << run.err;
  EXPECT_NE(layout(run).find("abc"), std::string::npos);
}

// The spooler cancels a job with SIGTERM: the sheets drawn so far end as a valid document.
TEST_F(Filter, AStopSignalEndsWithTheSheetsSoFarAsADocument) {
  dir.write("big.txt", numberedLines(300000));
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  int fifo = open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fifo, 0);
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.path().c_str()) != 0 || !freopen("fifo", "wb", stdout) ||
        !freopen("/dev/null", "wb", stderr))
      _exit(126);
    execl(VELLIP_FILTER_BINARY, "vellip-filter", "1", "u", "t", "1", "", "big.txt", nullptr);
    _exit(127);
  }
  std::string out;
  bool read = testing::readFifo(fifo, out, 200000);
  kill(pid, read ? SIGTERM : SIGKILL);
  read = read && testing::readFifo(fifo, out, std::string::npos);
  close(fifo);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(read);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::string pdf = dir.write("stopped.pdf", out);
  tool("qpdf", {"--check", pdf});
  int pages = pageCount(pdf);
  EXPECT_GE(pages, 1);
  EXPECT_LT(pages, 300000 / 132);  // it stopped before the end of the file
}

}  // namespace
}  // namespace vellip
