// End-to-end runs of "vellip --print" through a real print queue: a private cupsd whose raw queue
// and Generic PDF Printer queue send to an AppSocket printer that keeps what it receives.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "testing/pdf_tools.h"
#include "testing/private_spooler.h"
#include "testing/run_program.h"
#include "testing/temp_dir.h"

namespace vellip {
namespace {

using testing::numberedLines;
using testing::readFile;
using testing::runVellip;
using testing::tool;

// "vellip --print" running beside the test, reading standard input from a pipe the test writes.
class BackgroundRun {
 public:
  BackgroundRun(const testing::TempDir& dir, const std::vector<std::string>& args,
                const std::vector<std::string>& env)
      : err_(dir / "stderr") {
    int input[2];
    if (pipe2(input, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(input[0], STDIN_FILENO);
      dup2(open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600), STDERR_FILENO);
      for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
      if (chdir(dir.path().c_str()) != 0) _exit(126);
      std::vector<char*> argv{const_cast<char*>(VELLIP_BINARY), const_cast<char*>("--print")};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(VELLIP_BINARY, argv.data());
      _exit(127);
    }
    close(input[0]);
    input_ = input[1];
  }
  ~BackgroundRun() {
    closeInput();
    if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0) {  // a test that failed before its end
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  // Writes to standard input, waiting while the pipe is full.
  bool write(const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
      ssize_t put = ::write(input_, bytes.data() + done, bytes.size() - done);
      if (put <= 0) return false;
      done += static_cast<std::size_t>(put);
    }
    return true;
  }
  void closeInput() {
    if (input_ >= 0) close(std::exchange(input_, -1));
  }
  void signal(int number) const { kill(pid_, number); }
  // The exit status once the run has ended, or -1 when a signal ended it or it was still running
  // after a generous guard (and is killed), so that a test never hangs on it.
  int wait() {
    int status = 0;
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
         waitpid(pid_, &status, WNOHANG) == 0;) {
      if (std::chrono::steady_clock::now() > end) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string err() const { return readFile(err_); }

 private:
  std::string err_;
  pid_t pid_ = -1;
  int input_ = -1;
};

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
    dir.write("a.txt", text + numberedLines(150));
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
    int status = 1;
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
      // A value longer than an IPP request can hold is refused before the spooler is asked.
      {{"-P", "pdf", "--job-option", "job-name=" + std::string(32768, 'x')},
       {},
       "vellip: --job-option takes values of at most 32767 bytes, as the spooler's requests hold them: ..." +
           std::string(197, 'x') + "\nTry 'vellip --help' for more information.\n",
       2},
      // A name with control bytes, longer than a message shows, is cut as file names are.
      {{"-P", "\033[2J" + std::string(300, 'q')},
       {},
       "vellip: The printer ..." + std::string(197, 'q') + " does not exist.\n"},
  };
  for (const Case& c : cases) {
    auto run = print(c.options, c.env);
    EXPECT_EQ(run.status, c.status) << c.message;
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

// A spooler that stops answering in the middle of a job (its scheduler stopped once the job is
// created) is given up once it has kept silent for the run's bound, and reported as one that does
// not answer; a stop signal while it keeps silent ends the run at once, as a stop does.
TEST(CupsJob, ASpoolerThatStopsAnsweringMidJobIsGivenUp) {
  struct Case {
    const char* wait;  // the bound on the spooler's silence, in seconds
    int signal;        // sent once the spooler is stopped and the input has ended
    int status;
    std::string err;  // after "vellip: The printer spooler at SOCKET"
  } cases[] = {
      {"1", 0, 1, " does not answer (Connection timed out); nothing was sent to raw.\n"},
      {"3600", SIGTERM, 128 + SIGTERM, ""},  // far beyond the test's guard: only the signal ends it
  };
  std::string text;
  for (int i = 1; i <= 20000; ++i) text += "line " + std::to_string(i) + "\n";  // beyond what is held
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signal);
    testing::SocketPrinter printer;
    testing::PrivateSpooler spooler;
    if (!spooler.unavailable().empty()) GTEST_SKIP() << "no private CUPS spooler: " << spooler.unavailable();
    ASSERT_EQ(spooler.addRawQueue("raw", printer), "");
    testing::TempDir dir;
    BackgroundRun run(dir, {"-P", "raw", "-"},
                      {"CUPS_SERVER=" + spooler.server(), std::string("VELLIP_TEST_SPOOLER_WAIT=") + c.wait});
    ASSERT_TRUE(run.write(text));
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         spooler.jobCount() == 0 && std::chrono::steady_clock::now() < end;)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(spooler.jobCount(), 1) << "the run created no job\n" << spooler.log();
    spooler.freeze(true);
    run.closeInput();  // the rest goes, and the end of the document waits for the spooler's answer
    if (c.signal != 0) run.signal(c.signal);
    EXPECT_EQ(run.wait(), c.status);
    spooler.freeze(false);
    EXPECT_EQ(run.err(), c.err.empty() ? "" : "vellip: The printer spooler at " + spooler.server() + c.err);
  }
}

// A spooler that keeps silent is given up after the run's bound (shortened here), and one whose
// answer libcups cannot read is told as such, never as a queue that does not exist.
TEST(BrokenSpooler, ASilentOrGarbledSpoolerIsToldAsSuch) {
  testing::TempDir dir;
  dir.write("a.txt", "one line\n");
  std::string noise;
  for (int i = 0; i < 3000; ++i) noise += static_cast<char>((i * 7919 + 13) % 256);
  struct Case {
    std::optional<std::string> answer;
    std::string told;
  } cases[] = {
      {std::nullopt, " does not answer (Connection timed out)"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\ngarbage", " did not answer properly ("},
      {"Hello, this is no spooler\r\n\r\n", " did not answer properly ("},
      {noise, " did not answer properly ("},
      {"", " did not answer properly ("},
  };
  for (const Case& c : cases) {
    testing::BrokenSpooler spooler(c.answer);
    for (const char* queue : {"office", ""}) {
      std::vector<std::string> args{"--print", "a.txt"};
      if (*queue != '\0') args.insert(args.begin() + 1, {"-P", queue});
      auto run = runVellip({.args = args,
                            .env = {"CUPS_SERVER=" + spooler.server(), "VELLIP_TEST_SPOOLER_WAIT=0.5"},
                            .directory = dir.path()});
      SCOPED_TRACE(c.answer.value_or("(silent)").substr(0, 20) + " " + queue);
      EXPECT_EQ(run.status, 1);
      EXPECT_TRUE(run.err.starts_with("vellip: The printer spooler at 127.0.0.1" + c.told)) << run.err;
      EXPECT_TRUE(
          run.err.ends_with(std::string("; nothing was sent to ") + (*queue ? queue : "the printer") + ".\n"))
          << run.err;
    }
  }
}

// A stop signal while the spooler keeps silent ends the run at once, as a stop does.
TEST(BrokenSpooler, AStopSignalEndsTheWaitForASilentSpooler) {
  testing::TempDir dir;
  dir.write("a.txt", "one line\n");
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    testing::BrokenSpooler spooler;
    // Far beyond the test's guard: only the signal can end the wait.
    BackgroundRun run(dir, {"-P", "office", "a.txt"},
                      {"CUPS_SERVER=" + spooler.server(), "VELLIP_TEST_SPOOLER_WAIT=3600"});
    ASSERT_TRUE(spooler.waitUntilAsked());
    run.signal(signal);
    EXPECT_EQ(run.wait(), 128 + signal);
    EXPECT_EQ(run.err(), "");
  }
}

// A spooler that stops reading the job's document in the middle leaves the run's writes waiting:
// they are given up once it has kept silent for the run's bound, and at once on a stop signal. The
// job it has is cut short, which it never prints.
TEST(BrokenSpooler, ASpoolerThatStopsReadingTheDocumentIsGivenUp) {
  testing::TempDir dir;
  std::string text;  // far more than the connection's buffers hold: the writes stall before its end
  for (int i = 1; text.size() < (16 << 20); ++i) text += "line " + std::to_string(i) + "\n";
  dir.write("big.txt", text);
  struct Case {
    const char* wait;  // the bound on the spooler's silence, in seconds
    int signal;        // sent once the spooler has stopped reading
    int status;
    std::string err;  // after "vellip: The printer spooler at 127.0.0.1"
  } cases[] = {
      {"1", 0, 1, " does not answer (Connection timed out); nothing was sent to office.\n"},
      {"3600", SIGTERM, 128 + SIGTERM, ""},  // far beyond the test's guard: only the signal ends it
      {"3600", SIGINT, 128 + SIGINT, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signal);
    testing::BrokenSpooler spooler(testing::BrokenSpooler::StopsReadingTheDocument{});
    BackgroundRun run(dir, {"-P", "office", "big.txt"},
                      {"CUPS_SERVER=" + spooler.server(), std::string("VELLIP_TEST_SPOOLER_WAIT=") + c.wait});
    ASSERT_TRUE(spooler.waitUntilStoppedReading());
    if (c.signal != 0) run.signal(c.signal);
    EXPECT_EQ(run.wait(), c.status);
    EXPECT_EQ(run.err(), c.err.empty() ? "" : "vellip: The printer spooler at 127.0.0.1" + c.err);
    EXPECT_EQ(spooler.connections(), 1);  // the queue's lookup and the job alike
  }
}

// A spooler that stops reading in the middle of a job (here: the job is larger than it takes) is
// reported in its own words.
TEST(CupsJob, ASpoolerThatStopsTakingTheJobIsReportedWithItsReason) {
  testing::SocketPrinter printer;
  testing::PrivateSpooler spooler("LimitRequestBody 20000\n");
  if (!spooler.unavailable().empty()) GTEST_SKIP() << "no private CUPS spooler: " << spooler.unavailable();
  ASSERT_EQ(spooler.addRawQueue("raw", printer), "");
  testing::TempDir dir;
  dir.write("big.txt", numberedLines(20000));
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
