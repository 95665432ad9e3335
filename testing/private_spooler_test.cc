// The private spooler's own promises: it runs its filters from its own directory, so that a filter
// and the files that the sanitizers' settings name reach the spooler's user even when they lie in
// a checkout no one else may enter; and a job whose filter fails is answered, once it has stopped,
// with the filter's own words from the scheduler's log.
#include "testing/private_spooler.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <optional>
#include <string>

#include "testing/saved_variables.h"
#include "testing/temp_dir.h"

namespace vellip::testing {
namespace {

// Writes out the sanitizers' settings of its environment, each file they name in place of its name.
constexpr const char* SettingsFilter = R"(#!/bin/sh
for settings in "$ASAN_OPTIONS" "$LSAN_OPTIONS" "$UBSAN_OPTIONS"; do
  for setting in $(echo "$settings" | tr : ' '); do
    case "$setting" in suppressions=*) cat "${setting#suppressions=}" || exit 1 ;; *) echo "$setting" ;; esac
  done
done
)";

// A spooler whose text filter is a program of the test's, kept where only its owner may go (as a
// private home or `mktemp -d` keeps a checkout), with a queue that sends what the filter writes to
// the printer as it stands.
class SpoolerFilter : public ::testing::Test {
 protected:
  std::string program(const std::string& name, const std::string& script) {
    std::string path = checkout.write(name, script);
    chmod(checkout.path().c_str(), 0700);
    chmod(path.c_str(), 0700);
    return path;
  }
  // Starts the spooler with the filter and submits a text job to its queue.
  void print(const std::string& filter) {
    const std::string name = filter.substr(filter.rfind('/') + 1);
    spooler.emplace("", ServerFilter{filter, "text/plain application/vnd.cups-pdf 10 " + name + "\n"});
    if (!spooler->unavailable().empty())
      GTEST_SKIP() << "no private CUPS spooler: " << spooler->unavailable();
    ASSERT_EQ(spooler->addPdfQueue("office", printer), "");
    auto submitted = spooler->client("/usr/bin/lp", {"-d", "office", checkout.write("notes.txt", "notes\n")});
    ASSERT_EQ(submitted.status, 0) << submitted.err;
  }
  TempDir checkout;
  SocketPrinter printer;  // outlives the spooler, which may still be sending to it
  std::optional<PrivateSpooler> spooler;
};

TEST_F(SpoolerFilter, ReachesItsProgramAndTheSanitizersFilesFromACheckoutNoOneElseMayEnter) {
  SavedVariables saved{"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"};
  for (const std::string sanitizer : {"ASAN", "LSAN", "UBSAN"}) {
    std::string file = checkout.write(sanitizer + ".supp", "# " + sanitizer + "\n");
    chmod(file.c_str(), 0600);
    setenv((sanitizer + "_OPTIONS").c_str(),
           ("verbosity=0:suppressions=" + file + ":print_suppressions=0").c_str(), 1);
  }
  ASSERT_NO_FATAL_FAILURE(print(program("settings-filter", SettingsFilter)));
  if (IsSkipped()) return;
  std::string ended = spooler->waitUntilIdle("office");
  ASSERT_TRUE(ended.empty()) << ended;
  std::string job;
  ASSERT_TRUE(printer.waitForJob(job)) << spooler->log();
  EXPECT_EQ(job,
            "verbosity=0\n# ASAN\nprint_suppressions=0\n"
            "verbosity=0\n# LSAN\nprint_suppressions=0\n"
            "verbosity=0\n# UBSAN\nprint_suppressions=0\n");
}

TEST_F(SpoolerFilter, AJobWhoseFilterFailsIsAnsweredWithTheFiltersOwnError) {
  ASSERT_NO_FATAL_FAILURE(
      print(program("failing-filter", "#!/bin/sh\necho 'ERROR: The paper is on fire.' >&2\nexit 1\n")));
  if (IsSkipped()) return;
  std::string answer = spooler->waitUntilIdle("office");
  EXPECT_TRUE(answer.starts_with("job 1 ended processing-stopped:\n")) << answer;
  EXPECT_NE(answer.find("\nE The paper is on fire.\n"), std::string::npos) << answer;
  EXPECT_NE(answer.find("/failing-filter) stopped with status 1.\n"), std::string::npos) << answer;
}

}  // namespace
}  // namespace vellip::testing
