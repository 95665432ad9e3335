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

// The "Pages:" line of pdfinfo's report.
std::string pageCount(const std::string& info) {
  std::size_t at = info.find("Pages:");
  return at == std::string::npos ? info : info.substr(at, info.find('\n', at) - at);
}

class CupsQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!spooler.unavailable().empty()) GTEST_SKIP() << "no private CUPS spooler: " << spooler.unavailable();
    // Control bytes, a formfeed, a character beyond ASCII and two sheets of lines.
    std::string text = "tab\there \033Ebold\033F\fnext sheet caf\xc3\xa9\n";
    for (int i = 1; i <= 150; ++i) text += "line " + std::to_string(i) + "\n";
    dir.write("a.txt", text);
  }
  testing::ProgramResult print(std::vector<std::string> options) {
    std::vector<std::string> args{"--print", "--divider=10"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("a.txt");
    return runVellip({.args = args,
                      .env = {"CUPS_SERVER=" + spooler.server(), "SOURCE_DATE_EPOCH=1700000000"},
                      .directory = dir.path()});
  }
  // Sends a run to `queue` and answers what the printer received, once the spooler has completed
  // the job.
  std::string job(const std::string& queue, const std::string& device) {
    auto run = print({"-P", queue, "-o", device});
    EXPECT_EQ(run.status, 0) << run.err;
    std::string bytes;
    if (run.status != 0) return bytes;
    EXPECT_TRUE(printer.waitForJob(bytes)) << "the printer received no job\n" << spooler.log();
    EXPECT_TRUE(spooler.waitUntilIdle(queue)) << "the job was not completed\n" << spooler.log();
    return bytes;
  }
  testing::TempDir dir;
  testing::SocketPrinter printer;  // outlives the spooler, which may still be sending to it
  testing::PrivateSpooler spooler;
};

TEST_F(CupsQueue, ARawQueuePassesThePrinterBytesUnchanged) {
  ASSERT_EQ(spooler.addRawQueue("raw", printer), "");
  auto file = print({"-o", "out.prn"});
  ASSERT_EQ(file.status, 0) << file.err;
  std::string expected = readFile(dir / "out.prn");
  ASSERT_GT(expected.size(), 2000u);
  for (const char* device : {"PRN", "lpt1:"}) EXPECT_EQ(job("raw", device), expected) << device;
}

TEST_F(CupsQueue, APdfQueueDeliversTheDocumentToThePrinter) {
  ASSERT_EQ(spooler.addPdfQueue("pdf", printer), "");
  auto file = print({"-o", "out.pdf"});
  ASSERT_EQ(file.status, 0) << file.err;
  std::string pages = pageCount(tool("pdfinfo", {dir / "out.pdf"}));
  std::string bytes = job("pdf", "PDF");
  // The Generic PDF Printer wraps the document in PJL, which a raw job would not have: the universal
  // exit, the job's settings, then the language, and after the document the end of the job.
  const std::string language = "@PJL ENTER LANGUAGE = PDF\n";
  std::size_t start = bytes.find(language + "%PDF-"), end = bytes.rfind("%%EOF");
  ASSERT_TRUE(bytes.starts_with("\033%-12345X@PJL")) << bytes.substr(0, 200);
  ASSERT_NE(start, std::string::npos) << bytes.substr(0, 2000);
  ASSERT_NE(end, std::string::npos);
  EXPECT_TRUE(bytes.ends_with("@PJL EOJ \n\033%-12345X")) << bytes.substr(end);
  start += language.size();
  std::string pdf = dir.write("job.pdf", bytes.substr(start, end + 5 - start) + "\n");
  tool("qpdf", {"--check", pdf});
  std::string info = tool("pdfinfo", {pdf});
  EXPECT_EQ(pageCount(info), pages) << info;  // every sheet arrived
  std::string text = tool("pdftotext", {"-layout", pdf, "-"});
  EXPECT_NE(text.find("sheet caf\xc3\xa9"), std::string::npos) << text;
  EXPECT_NE(text.find("line 150"), std::string::npos) << text;
}

}  // namespace
}  // namespace vellip
