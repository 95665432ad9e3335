// End-to-end runs of "vellip --print" through a real print queue: a private cupsd whose raw queue
// and Generic PDF Printer queue send to an AppSocket printer that keeps what it receives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/private_spooler.h"
#include "testing/run_program.h"
#include "testing/temp_dir.h"

namespace vellip {
namespace {

using testing::readFile;
using testing::runProgram;
using testing::runVellip;

std::string tool(const std::string& program, std::vector<std::string> args) {
  auto run = runProgram("/usr/bin/" + program, {.args = std::move(args)});
  EXPECT_EQ(run.status, 0) << program << ": " << run.out << run.err;
  return run.out;
}

// The "NAME:" line of pdfinfo's report.
std::string infoLine(const std::string& info, const std::string& name) {
  std::size_t at = info.find(name + ":");
  return at == std::string::npos ? info : info.substr(at, info.find('\n', at) - at);
}

// The PDF inside what a Generic PDF Printer queue sends: the universal exit, the job's PJL
// settings, the language, the document, and the end of the job.
std::string pdfInPjl(const std::string& bytes) {
  const std::string language = "@PJL ENTER LANGUAGE = PDF\n";
  std::size_t start = bytes.find(language + "%PDF-"), end = bytes.rfind("%%EOF");
  EXPECT_TRUE(bytes.starts_with("\033%-12345X@PJL")) << bytes.substr(0, 200);
  EXPECT_TRUE(bytes.ends_with("@PJL EOJ \n\033%-12345X"))
      << bytes.substr(bytes.size() - std::min<std::size_t>(bytes.size(), 200));
  if (start == std::string::npos || end == std::string::npos) {
    ADD_FAILURE() << "no PDF in the job: " << bytes.substr(0, 2000);
    return {};
  }
  start += language.size();
  return bytes.substr(start, end + 5 - start) + "\n";
}

class CupsQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!spooler.unavailable().empty()) GTEST_SKIP() << "no private CUPS spooler: " << spooler.unavailable();
    // Control bytes, a formfeed, a character beyond ASCII and two sheets of lines.
    std::string text = "tab\there \033Ebold\033F\fnext sheet caf\xc3\xa9\n";
    for (int i = 1; i <= 150; ++i) text += "line " + std::to_string(i) + "\n";
    dir.write("a.txt", text);
    dir.write("b.txt", "second file\n");
    dir.write("empty.txt", "");
  }
  // A run of a.txt (or the files given) with the spooler's socket and A4 as the user's paper;
  // `env` comes after them and may change them.
  testing::ProgramResult print(std::vector<std::string> options, std::vector<std::string> env = {},
                               std::vector<std::string> files = {"a.txt"}, std::string input = "") {
    std::vector<std::string> args{"--print", "--divider=10"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), files.begin(), files.end());
    env.insert(env.begin(),
               {"CUPS_SERVER=" + spooler.server(), "SOURCE_DATE_EPOCH=1700000000", "PAPERSIZE=a4"});
    return runVellip({.args = args, .input = input, .env = env, .directory = dir.path()});
  }
  // Sends a run to `queue` and answers what the printer received, once the spooler has completed
  // the job.
  std::string job(const std::string& queue, std::vector<std::string> options,
                  std::vector<std::string> env = {}, std::vector<std::string> files = {"a.txt"},
                  std::string input = "") {
    auto run = print(options, env, files, input);
    EXPECT_EQ(run.status, 0) << run.err;
    std::string bytes;
    if (run.status != 0) return bytes;
    std::string ended = spooler.waitUntilIdle(queue);
    EXPECT_TRUE(ended.empty()) << "the job was not completed: " << ended;
    if (!ended.empty()) return bytes;
    EXPECT_TRUE(printer.waitForJob(bytes)) << "the printer received no job\n" << spooler.log();
    return bytes;
  }
  testing::TempDir dir;
  testing::SocketPrinter printer;  // outlives the spooler, which may still be sending to it
  testing::PrivateSpooler spooler;
};

// PRN, LPT1 to LPT3 and -P reach the queue that -P, LPDEST or PRINTER names; a raw queue gets the
// bytes a file gets, while the device PDF still sends a PDF.
TEST_F(CupsQueue, ARawQueueGetsThePrinterBytesAndPdfStaysPdf) {
  ASSERT_EQ(spooler.addRawQueue("raw", printer), "");
  auto file = print({"-o", "out.prn"});
  ASSERT_EQ(file.status, 0) << file.err;
  std::string expected = readFile(dir / "out.prn");
  ASSERT_GT(expected.size(), 2000u);
  struct Case {
    std::vector<std::string> options, env;
  } cases[] = {
      {{"-P", "raw"}, {}},
      {{"-o", "lpt1:", "--printer=raw"}, {}},
      {{"-Praw", "-o", "LPT3"}, {"LPDEST=elsewhere"}},
      {{"-o", "prn"}, {"LPDEST=raw", "PRINTER=elsewhere"}},
      {{}, {"PRINTER=raw"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.empty() ? c.env.front() : c.options.front());
    EXPECT_EQ(job("raw", c.options, c.env), expected);
  }
  std::string pdf = dir.write("job.pdf", job("raw", {"-P", "raw", "-o", "pdf:"}));
  tool("qpdf", {"--check", pdf});
}

// Every queue with a driver gets the page printer's PDF on the queue's default paper (Letter here,
// where the user's paper is A4), whatever printer name the output uses.
TEST_F(CupsQueue, ADriverQueueGetsAPdfOnItsOwnPaper) {
  ASSERT_EQ(spooler.addPdfQueue("pdf", printer), "");
  auto file = print({"-o", "out.pdf"});
  ASSERT_EQ(file.status, 0) << file.err;
  std::string fileInfo = tool("pdfinfo", {dir / "out.pdf"});
  EXPECT_NE(infoLine(fileInfo, "Page size").find("(A4)"), std::string::npos) << fileInfo;
  int number = 0;
  for (const char* device : {"PRN", "PDF"}) {
    SCOPED_TRACE(device);
    std::string pdf = dir.write("job.pdf", pdfInPjl(job("pdf", {"-P", "pdf", "-o", device})));
    tool("qpdf", {"--check", pdf});
    std::string info = tool("pdfinfo", {pdf});
    EXPECT_EQ(infoLine(info, "Pages"), infoLine(fileInfo, "Pages"));  // every sheet arrived
    std::string sent = tool("pdfinfo", {dir.write("sent.pdf", spooler.document(++number))});
    EXPECT_EQ(infoLine(sent, "Page size"), "Page size:       792 x 612 pts (letter)");
    std::string text = tool("pdftotext", {"-layout", pdf, "-"});
    EXPECT_NE(text.find("sheet caf\xc3\xa9"), std::string::npos) << text;
    EXPECT_NE(text.find("line 150"), std::string::npos) << text;
  }
  // --format overrides what the queue takes: the printer's bytes pass its filters unchanged.
  ASSERT_EQ(print({"-o", "out.prn"}).status, 0);
  EXPECT_EQ(job("pdf", {"-P", "pdf", "--format=raw"}), readFile(dir / "out.prn"));
}

// The spooler keeps what the job asked for: its title, copies, sides and any other attribute.
TEST_F(CupsQueue, TheJobCarriesItsTitleCopiesSidesAndOptions) {
  ASSERT_EQ(spooler.addPdfQueue("pdf", printer), "");
  job("pdf",
      {"-P", "pdf", "--copies=2", "--duplex=long", "--job-option", "media=iso_a5_148x210mm",
       "--job-option=print-quality=5"},
      {}, {"a.txt", "b.txt"});
  std::string first = spooler.jobAttributes(1);
  for (const char* attribute : {"job-name (nameWithoutLanguage) = a.txt and 1 more\n",
                                "copies (integer) = 2\n", "sides (keyword) = two-sided-long-edge\n",
                                "media (keyword) = iso_a5_148x210mm\n", "print-quality (enum) = high\n"})
    EXPECT_NE(first.find(attribute), std::string::npos) << attribute << first;
  job("pdf", {"-P", "pdf", "--duplex=short"}, {}, {"-"}, "from a pipe\n");
  std::string second = spooler.jobAttributes(2);
  EXPECT_NE(second.find("job-name (nameWithoutLanguage) = (standard input)\n"), std::string::npos) << second;
  EXPECT_NE(second.find("sides (keyword) = two-sided-short-edge\n"), std::string::npos) << second;
  dir.makeDirectory("sub");
  job("pdf", {"-P", "pdf", "--duplex=off"}, {}, {"sub/../a.txt"});
  std::string third = spooler.jobAttributes(3);
  EXPECT_NE(third.find("job-name (nameWithoutLanguage) = a.txt\n"), std::string::npos) << third;
  EXPECT_NE(third.find("sides (keyword) = one-sided\n"), std::string::npos) << third;
}

// A queue that does not exist, a spooler that does not answer and a job the spooler refuses are
// errors that name the queue; no job is left behind.
TEST_F(CupsQueue, AQueueOrSpoolerThatFailsIsAnErrorNamingTheQueue) {
  ASSERT_EQ(spooler.addPdfQueue("pdf", printer), "");
  struct Case {
    std::vector<std::string> options, env;
    std::string message;
  } cases[] = {
      {{"-P", "nosuch"}, {}, "vellip: The printer nosuch does not exist.\n"},
      {{}, {}, "vellip: No default printer: name one with -P, LPDEST or PRINTER.\n"},
      {{"-P", "pdf"},
       {"CUPS_SERVER=" + dir / "none.sock"},  // no spooler listens there
       "vellip: The printer spooler at " + dir / "none.sock" +
           " does not answer (Host is down); nothing was sent to pdf.\n"},
      {{"-P", "pdf", "--job-option", "job-sheets=nosuch"},
       {},
       "vellip: The printer pdf refused the job: Bad job-sheets value \"nosuch\".\n"},
  };
  for (const Case& c : cases) {
    auto run = print(c.options, c.env);
    EXPECT_EQ(run.status, 1) << c.message;
    EXPECT_EQ(run.err, c.message);
  }
  EXPECT_EQ(spooler.jobCount(), 0);
}

// A run that sends no sheet submits no job, to a raw queue or a driver queue.
TEST_F(CupsQueue, ARunOfNoSheetsSubmitsNoJob) {
  ASSERT_EQ(spooler.addRawQueue("raw", printer), "");
  ASSERT_EQ(spooler.addPdfQueue("pdf", printer), "");
  for (const char* queue : {"raw", "pdf"}) {
    auto empty = print({"-P", queue}, {}, {"empty.txt"});
    EXPECT_EQ(empty.status, 0) << empty.err;
    auto past = print({"-P", queue, "--first=9"});
    EXPECT_EQ(past.status, 0) << past.err;
  }
  EXPECT_EQ(spooler.jobCount(), 0);
}

// A spooler that stops reading in the middle of a job (here: the job is larger than it takes) is
// reported in its own words.
TEST(CupsJob, ASpoolerThatStopsTakingTheJobIsReportedWithItsReason) {
  testing::SocketPrinter printer;
  testing::PrivateSpooler spooler("LimitRequestBody 20000\n");
  if (!spooler.unavailable().empty()) GTEST_SKIP() << "no private CUPS spooler: " << spooler.unavailable();
  ASSERT_EQ(spooler.addRawQueue("raw", printer), "");
  testing::TempDir dir;
  std::string text;
  for (int i = 1; i <= 20000; ++i) text += "line " + std::to_string(i) + "\n";
  dir.write("big.txt", text);
  auto run = runVellip({.args = {"--print", "-P", "raw", "big.txt"},
                        .env = {"CUPS_SERVER=" + spooler.server()},
                        .directory = dir.path()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "vellip: The printer raw stopped taking the job: Request Entity Too Large\n");
}

// The program starts without libcups and loads it only for a run that goes to the spooler: with a
// libcups.so.2 that cannot be loaded first on the library path, a run into a file or a PDF works as
// ever, and a run to a printer says which library is missing and that nothing was sent.
TEST(SpoolerLibrary, OnlyARunToThePrinterNeedsLibcups) {
  testing::TempDir dir;
  dir.write("a.txt", "one line\n");
  dir.makeDirectory("lib");
  const std::string broken = dir.write("lib/libcups.so.2", "");  // not a library: the loader stops at it
  const std::vector<std::string> env{"LD_LIBRARY_PATH=" + dir / "lib", "LPDEST", "PRINTER"};
  for (const char* output : {"out.prn", "out.pdf"}) {
    auto run = runVellip({.args = {"--print", "-o", output, "a.txt"}, .env = env, .directory = dir.path()});
    EXPECT_EQ(run.status, 0) << output << ": " << run.err;
    EXPECT_NE(readFile(dir / output), "") << output;
  }
  struct Case {
    std::vector<std::string> options;
    std::string queue;
  } cases[] = {{{"-P", "office"}, "office"}, {{"-o", "LPT2"}, "the printer"}, {{"-o", "PDF"}, "the printer"}};
  for (const Case& c : cases) {
    std::vector<std::string> args{"--print"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("a.txt");
    auto run = runVellip({.args = args, .env = env, .directory = dir.path()});
    EXPECT_EQ(run.status, 1) << c.options.back();
    EXPECT_TRUE(run.err.starts_with("vellip: The spooler's library libcups.so.2 cannot be loaded (" + broken))
        << run.err;
    EXPECT_TRUE(run.err.ends_with("); nothing was sent to " + c.queue + ".\n")) << run.err;
  }
}

}  // namespace
}  // namespace vellip
