// The Debian packages as installed: VELLIP_PACKAGE_DIR names the folder holding vellip_*.deb and
// vellip-cups-filter_*.deb (scripts/package leaves them in build/package/), which are unpacked into
// a root of their own. The program runs from there alone, with nothing of the build or the
// checkout (LD_LIBRARY_PATH unset), its manual page opens and its completion completes; the filter
// runs under a private cupsd from its installed place, and without its conversion the server's
// own text filter takes the text jobs again. Skipped unless VELLIP_PACKAGE_DIR is set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/pdf_tools.h"
#include "testing/private_spooler.h"
#include "testing/run_program.h"
#include "testing/temp_dir.h"

namespace vellip {
namespace {

using testing::readFile;
using testing::runProgram;
using testing::tool;

class InstalledPackage : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* packages = std::getenv("VELLIP_PACKAGE_DIR");
    if (packages == nullptr) GTEST_SKIP() << "VELLIP_PACKAGE_DIR names no folder of packages";
    for (const char* name : {"vellip_", "vellip-cups-filter_"}) {
      std::string deb;
      for (const auto& entry : std::filesystem::directory_iterator(packages))
        if (entry.path().filename().string().starts_with(name) && entry.path().extension() == ".deb")
          deb = entry.path();
      ASSERT_FALSE(deb.empty()) << "no " << name << "*.deb in " << packages;
      tool("dpkg-deb", {"-x", deb, root});
    }
    dir.write("notes.txt", testing::numberedLines(200));
  }

  // The installed program, run in `dir` with the environment of a user who has not built it.
  testing::ProgramResult vellip(const std::vector<std::string>& args) {
    std::vector<std::string> command{"-u", "LD_LIBRARY_PATH", "PATH=" + root + "/usr/bin:/usr/bin:/bin",
                                     root + "/usr/bin/vellip"};
    command.insert(command.end(), args.begin(), args.end());
    return runProgram("/usr/bin/env", {.args = command, .directory = dir.path()});
  }

  testing::TempDir dir, rootDir;
  std::string root = rootDir / "root";
};

TEST_F(InstalledPackage, TheProgramPrintsItsManualOpensAndItsOptionsComplete) {
  auto version = vellip({"--version"});
  EXPECT_EQ(version.status, 0) << version.err;
  EXPECT_TRUE(version.out.starts_with("VELLIP 3.1\nLicense GPL-2.0-or-later")) << version.out;

  // Nothing it loads is looked for in the build.
  for (const char* program : {"/usr/bin/vellip", "/usr/lib/cups/filter/vellip-filter"}) {
    const std::string dynamic = tool("readelf", {"-d", root + program});
    EXPECT_EQ(dynamic.find(VELLIP_SOURCE_DIR), std::string::npos) << program << ":\n" << dynamic;
  }

  auto run = vellip({"--print", "--quiet", "-o", "x.pdf", "notes.txt"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string text = tool("pdftotext", {"-layout", dir / "x.pdf", "-"});
  EXPECT_NE(testing::rowWith(text, "line 1 ").find("line 67"), std::string::npos) << text;

  const std::string page = root + "/usr/share/man/man1/vellip.1.gz";
  auto manual = runProgram("/usr/bin/man", {.args = {"-l", page}, .env = {"MANPAGER=cat", "MANWIDTH=80"}});
  EXPECT_EQ(manual.status, 0) << manual.err;
  EXPECT_NE(manual.out.find("vellip --print"), std::string::npos) << manual.out.substr(0, 400);

  auto completed = runProgram(
      "/bin/bash",
      {.args = {"-c",
                "source \"$1\"; COMP_WORDS=(vellip --opt); COMP_CWORD=1; _vellip; echo \"${COMPREPLY[@]}\"",
                "bash", root + "/usr/share/bash-completion/completions/vellip"},
       .env = {"PATH=" + root + "/usr/bin:/usr/bin:/bin"}});
  EXPECT_EQ(completed.out, "--option=\n") << completed.err;
}

// A text job submitted with lp through a Generic PDF Printer queue: the document the printer
// receives, as pdftotext lays it out, and the scheduler's log.
struct Printed {
  std::string text, log;
};

Printed printThrough(const std::optional<testing::ServerFilter>& filter, const testing::TempDir& dir) {
  testing::SocketPrinter printer;
  testing::PrivateSpooler spooler{"", filter};
  EXPECT_EQ(spooler.unavailable(), "");
  if (!spooler.unavailable().empty()) return {};
  EXPECT_EQ(spooler.addPdfQueue("office", printer), "");
  auto submitted = spooler.client("/usr/bin/lp", {"-d", "office", "-t", "Quarterly notes", dir / "notes.txt"},
                                  {"HOME=" + dir.path()});
  EXPECT_EQ(submitted.status, 0) << submitted.err;
  EXPECT_EQ(spooler.waitUntilIdle("office"), "");
  std::string bytes;
  EXPECT_TRUE(printer.waitForJob(bytes)) << spooler.log();
  const std::size_t start = bytes.find("%PDF-"), end = bytes.rfind("%%EOF");
  if (start == std::string::npos || end == std::string::npos) return {.text = {}, .log = spooler.wholeLog()};
  const std::string pdf = dir.write("job.pdf", bytes.substr(start, end + 5 - start) + "\n");
  return {.text = tool("pdftotext", {"-layout", pdf, "-"}), .log = spooler.wholeLog()};
}

TEST_F(InstalledPackage, TheFilterTakesTheServersTextJobsUntilItIsRemoved) {
  const Printed sheets =
      printThrough(testing::ServerFilter{root + "/usr/lib/cups/filter/vellip-filter",
                                         readFile(root + "/usr/share/cups/mime/vellip.convs")},
                   dir);
  EXPECT_NE(sheets.text.find("Quarterly notes, filed "), std::string::npos) << sheets.text;
  EXPECT_NE(testing::rowWith(sheets.text, "line 1 ").find("line 67"), std::string::npos) << sheets.text;
  EXPECT_NE(sheets.log.find("vellip-filter (text/plain to application/pdf"), std::string::npos);

  // The server's own filter draws its pages in a font whose text pdftotext cannot read back: its
  // log tells which filter printed.
  const Printed own = printThrough(std::nullopt, dir);
  EXPECT_FALSE(own.text.empty()) << "the printer received no PDF document";
  EXPECT_EQ(own.text.find("Quarterly notes, filed "), std::string::npos) << own.text;
  EXPECT_EQ(own.log.find("vellip-filter"), std::string::npos);
  EXPECT_NE(own.log.find("texttopdf (text/plain to application/pdf"), std::string::npos);
}

}  // namespace
}  // namespace vellip
