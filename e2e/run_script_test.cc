// scripts/run builds in the repository and runs the program in the caller's folder. The test runs
// the real script in a copy of the repository's scripts, with stand-ins for the build and the
// program that tell where they ran.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "testing/run_program.h"
#include "testing/temp_dir.h"

namespace vellip {
namespace {

using testing::readFile;

TEST(RunScript, BuildsInTheRepositoryAndRunsInTheCallersFolder) {
  testing::TempDir dir;
  dir.write("repo/scripts/run", readFile(std::string(VELLIP_SOURCE_DIR) + "/scripts/run"));
  dir.write("repo/scripts/install-deps", "#!/bin/sh\n");
  dir.write("bin/cmake", "#!/bin/sh\npwd >> " + dir / "built-in" + "\n");
  dir.write("repo/build/release/vellip", "#!/bin/sh\npwd\necho \"$@\"\n");
  for (const char* script :
       {"repo/scripts/run", "repo/scripts/install-deps", "bin/cmake", "repo/build/release/vellip"})
    ASSERT_EQ(chmod((dir / script).c_str(), 0755), 0);
  dir.makeDirectory("work");
  auto run = testing::runProgram("/bin/sh", {.args = {"-c", "../repo/scripts/run --print -o - a.txt"},
                                             .env = {"PATH=" + dir / "bin" + ":/usr/bin:/bin"},
                                             .directory = dir / "work"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, dir / "work" + "\n--print -o - a.txt\n");
  EXPECT_EQ(readFile(dir / "built-in"), dir / "repo" + "\n" + dir / "repo" + "\n");
}

}  // namespace
}  // namespace vellip
