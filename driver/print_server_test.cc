// VELLIP as a print server's filter for text jobs, through a real server: a private cupsd with
// vellip-filter and its conversion installed beside the system's filters, a Generic PDF Printer
// queue sending to an AppSocket printer, and text jobs submitted with lp as any client submits
// them.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "testing/pdf_tools.h"
#include "testing/private_spooler.h"
#include "testing/run_program.h"
#include "testing/temp_dir.h"

namespace vellip {
namespace {

using testing::numberedLines;
using testing::readFile;
using testing::rowWith;
using testing::tool;

class PrintServer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!spooler.unavailable().empty()) GTEST_SKIP() << "no private CUPS spooler: " << spooler.unavailable();
    ASSERT_EQ(spooler.addPdfQueue("office", printer), "");
    dir.write("notes.txt", numberedLines(200));
  }
  // Submits the file (notes.txt unless named) to the queue with lp and answers the document the
  // printer received, once the spooler has completed the job, as pdftotext lays it out.
  std::string job(std::vector<std::string> options, const std::string& file = "notes.txt") {
    std::vector<std::string> args{"-d", "office", "-t", "Quarterly notes"};
    for (const std::string& option : options) args.insert(args.end(), {"-o", option});
    args.push_back(dir / file);
    auto submitted = spooler.client("/usr/bin/lp", args, {"HOME=" + dir.path()});  // its lpoptions
    EXPECT_EQ(submitted.status, 0) << submitted.err;
    std::string bytes;
    if (submitted.status != 0) return bytes;
    std::string ended = spooler.waitUntilIdle("office");
    EXPECT_TRUE(ended.empty()) << "the job was not completed: " << ended;
    if (!ended.empty()) return bytes;
    EXPECT_TRUE(printer.waitForJob(bytes)) << "the printer received no job\n" << spooler.log();
    // The queue's filters wrap the document in PJL.
    std::size_t start = bytes.find("%PDF-"), end = bytes.rfind("%%EOF");
    EXPECT_TRUE(start != std::string::npos && end != std::string::npos) << bytes.substr(0, 2000);
    if (start == std::string::npos || end == std::string::npos) return {};
    std::string pdf = dir.write("job.pdf", bytes.substr(start, end + 5 - start) + "\n");
    tool("qpdf", {"--check", pdf});
    return tool("pdftotext", {"-layout", pdf, "-"});
  }
  testing::TempDir dir;
  testing::SocketPrinter printer;  // outlives the spooler, which may still be sending to it
  testing::PrivateSpooler spooler{
      "", testing::ServerFilter{VELLIP_FILTER_BINARY,
                                readFile(std::string(VELLIP_SOURCE_DIR) + "/vellip.convs")}};
};

TEST_F(PrintServer, ATextJobComesOutAsSheetsInTheColumnsItAsksFor) {
  std::string text = job({"vellip-option=0"});
  EXPECT_NE(rowWith(text, "line 1 ").find("line 67"), std::string::npos) << text;  // two columns
  EXPECT_NE(text.find("Quarterly notes, filed "), std::string::npos) << text;
  EXPECT_NE(spooler.wholeLog().find("vellip-filter (text/plain to application/pdf"), std::string::npos);
}

// The server types a job by its name and its first bytes: a C source and a shell script are text
// for the server's own text filter, and so for VELLIP's.
TEST_F(PrintServer, SourcesAndScriptsComeOutAsSheetsToo) {
  struct Case {
    const char *file, *text, *shows, *type;
  } cases[] = {
      {"hello.c", "#include <stdio.h>\nint main(void) { return puts(\"hello\"); }\n", "return puts(",
       "application/x-csource"},
      {"run.sh", "#!/bin/sh\necho started\n", "echo started", "application/x-shell"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    dir.write(c.file, c.text);
    std::string text = job({"vellip-option=0"}, c.file);
    EXPECT_NE(text.find("Quarterly notes, filed "), std::string::npos) << text;
    EXPECT_NE(text.find(c.shows), std::string::npos) << text;
    EXPECT_NE(spooler.wholeLog().find(std::string("vellip-filter (") + c.type + " to application/pdf"),
              std::string::npos)
        << spooler.log();
  }
}

// The conversion claims, below its cost, every type that the server's own text filter takes.
TEST(PrintServerConversion, TakesEveryTypeOfTheServersTextFilter) {
  auto conversions = [](const std::string& text, const std::string& program) {
    std::map<std::string, int> costs;  // source type: cost, of the conversions to PDF by the program
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      std::istringstream fields(line);
      std::string source, destination, by;
      int cost = 0;
      if (fields >> source >> destination >> cost >> by && !source.starts_with("#") &&
          destination == "application/pdf" && by == program)
        costs[source] = cost;
    }
    return costs;
  };
  std::string system;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/usr/share/cups/mime", error))
    if (entry.path().extension() == ".convs") system += readFile(entry.path()) + "\n";
  const std::map<std::string, int> server = conversions(system, "texttopdf");
  if (server.empty()) GTEST_SKIP() << "the server's text filter is not installed";
  const std::map<std::string, int> ours =
      conversions(readFile(std::string(VELLIP_SOURCE_DIR) + "/vellip.convs"), "vellip-filter");
  for (const auto& [type, cost] : server) {
    ASSERT_TRUE(ours.contains(type)) << type;
    EXPECT_LT(ours.at(type), cost) << type;
  }
}

TEST_F(PrintServer, TheQueuesDefaultsApplyAndAJobsOptionsGoOverThem) {
  auto set = spooler.client("/usr/sbin/lpadmin", {"-p", "office", "-o", "vellip-option-default=4", "-o",
                                                  "vellip-headings-default=no"});
  ASSERT_EQ(set.status, 0) << set.err;
  // A user's own default for the queue, which lp sends with each job.
  auto own = spooler.client("/usr/bin/lpoptions", {"-p", "office", "-o", "vellip-line-numbers=yes"},
                            {"HOME=" + dir.path()});
  ASSERT_EQ(own.status, 0) << own.err;
  std::string text = job({});
  EXPECT_NE(rowWith(text, "line 1 ").find("161 line 161"), std::string::npos)
      << text;  // three columns, numbered
  EXPECT_EQ(text.find("Quarterly notes"), std::string::npos) << text;
  text = job({"vellip-option=0", "vellip-headings=yes"});
  EXPECT_NE(rowWith(text, "line 1 ").find("line 67"), std::string::npos) << text;
  EXPECT_NE(text.find("Quarterly notes"), std::string::npos) << text;
}

TEST_F(PrintServer, AJobWithAnUnknownOptionPrintsWithAWarningInTheLog) {
  std::string text = job({"vellip-colour=red"});
  EXPECT_NE(rowWith(text, "line 1 ").find("line 67"), std::string::npos) << text;
  EXPECT_NE(spooler.wholeLog().find("Unknown option vellip-colour=red ignored."), std::string::npos)
      << spooler.log();
}

}  // namespace
}  // namespace vellip
