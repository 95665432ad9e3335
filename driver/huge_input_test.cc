// Inputs far larger than memory needs to be: a single line of 300 MB and a sparse file of 4 GB
// print with the peak memory of a one-line file. The peak is the child's own, from wait4.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace vellip {
namespace {

using testing::TempDir;

// Runs "vellip --print" with these arguments and answers its peak resident memory in KB, or -1
// when it did not exit with status 0. The peak starts from the test process it was forked from,
// alike for every run.
long peakMemoryOfPrint(const TempDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), {"vellip", "--print", "-o", "NUL"});
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(VELLIP_BINARY, argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return usage.ru_maxrss;
}

TEST(HugeInput, PrintsWithMemoryThatDoesNotGrowWithTheInput) {
  TempDir dir;
  dir.write("small.txt", "x\n");
  {
    std::FILE* line = std::fopen((dir / "line.txt").c_str(), "wb");
    ASSERT_NE(line, nullptr);
    const std::string block(1 << 20, 'x');
    for (int i = 0; i < 300; ++i) std::fwrite(block.data(), 1, block.size(), line);
    std::fputc('\n', line);
    ASSERT_EQ(std::fclose(line), 0);
  }
  const int sparse = open((dir / "sparse.bin").c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(sparse, 0);
  ASSERT_EQ(ftruncate(sparse, 4LL << 30), 0);
  close(sparse);

  const long reference = peakMemoryOfPrint(dir, {"small.txt"});
  ASSERT_GT(reference, 0);
  struct Case {
    std::vector<std::string> args;
  } cases[] = {{{"line.txt"}}, {{"--no-split", "line.txt"}}, {{"--no-split", "sparse.bin"}}};
  for (const Case& c : cases) {
    const long peak = peakMemoryOfPrint(dir, c.args);
    std::printf("peak memory printing %s %s: %ld KB (a one-line file: %ld KB)\n", c.args.front().c_str(),
                c.args.back().c_str(), peak, reference);
    EXPECT_GT(peak, 0) << c.args.back();
    EXPECT_LT(peak, reference + 8 * 1024) << c.args.back();  // the inputs are 300 MB and 4 GB
  }
}

}  // namespace
}  // namespace vellip
