// End-to-end runs of "vellip --print" on real files.
#include "driver/batch_print.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <thread>

#include "records/print_option.h"
#include "testing/run_program.h"
#include "testing/stalled_reader.h"
#include "testing/temp_dir.h"

namespace vellip {
namespace {

using testing::readFifo;
using testing::readFile;
using testing::runVellip;
using testing::TempDir;

TEST(BatchPrint, PrintsFilesWithTheBuiltInOption) {
  TempDir dir;
  dir.write("b.txt", "bravo\n");
  dir.write("a.txt", "alpha\tone\n");
  auto run = runVellip(
      {.args = {"--print", "-o", "out", "--no-headings", "--divider=10", "*.txt"}, .directory = dir.path()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  std::string row = "alpha   one" + std::string(68, ' ') + " |";
  std::string expected =
      "\x1B@\x1B!\x05\x1B"
      "3!" +
      row + "\r\n" + "bravo" + std::string(74, ' ') + " |\r\n";
  for (int i = 2; i < 66; ++i) expected += std::string(79, ' ') + " |\r\n";
  EXPECT_EQ(readFile(dir / "out"), expected + "\f\x1B@");

  // With headings, the default: the file as typed, its date and the date of printing.
  auto headed = runVellip({.args = {"--print", "--output=out2", "--", "a.txt"}, .directory = dir.path()});
  EXPECT_EQ(headed.status, 0) << headed.err;
  std::string out = readFile(dir / "out2");
  std::regex heading(
      " +a\\.txt, filed \\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d, printed \\d\\d/\\d\\d/\\d\\d "
      "\\d\\d:\\d\\d:\\d\\d, sheet 1");
  std::size_t on = out.find("\x1B-1"), off = out.find("\x1B-0");
  ASSERT_NE(on, std::string::npos);
  ASSERT_NE(off, std::string::npos);
  std::string text = out.substr(on + 3, off - on - 3);
  EXPECT_EQ(text.size(), 160u);
  EXPECT_TRUE(std::regex_match(text, heading)) << text;
}

// The words of the files' text in the order they were printed.
std::vector<std::string> wordsPrinted(const std::string& bytes) {
  std::vector<std::string> words;
  std::regex word("[a-z]+");
  for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), word); it != std::sregex_iterator(); ++it)
    words.push_back(it->str());
  return words;
}

// Names that hold '*' or '?' themselves: every file a name or pattern matches prints once for
// each time it is named, never matched again as a pattern.
TEST(BatchPrint, EachMatchPrintsOncePerTimeItsNameStands) {
  TempDir dir;
  dir.write("a*b", "star\n");
  dir.write("axb", "cross\n");
  dir.write("q?", "quest\n");
  dir.write("qz", "zed\n");
  using Words = std::vector<std::string>;
  struct Case {
    std::vector<std::string> names;
    Words printed;
  } cases[] = {
      {{"a*b"}, {"star", "cross"}},
      {{"axb", "a*b"}, {"cross", "star", "cross"}},
      {{"q?", "q?"}, {"quest", "zed", "quest", "zed"}},
      {{"a?b", "./q?"}, {"star", "cross", "quest", "zed"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--print", "--no-headings", "--overwrite", "-o", "out"};
    args.insert(args.end(), c.names.begin(), c.names.end());
    auto run = runVellip({.args = args, .directory = dir.path()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(wordsPrinted(readFile(dir / "out")), c.printed) << c.names[0];
  }

  // A file named "-" that a pattern finds is that file, not standard input.
  TempDir other;
  other.write("-", "dash\n");
  auto run = runVellip({.args = {"--print", "--no-headings", "-o", "out", "?"},
                        .input = "stdin\n",
                        .directory = other.path()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(wordsPrinted(readFile(other / "out")), Words{"dash"});
}

TEST(BatchPrint, ErrorsAreTheFormsMessagesAndExitOne) {
  TempDir dir;
  dir.write("a.txt", "x\n");
  dir.write("exists", "keep me");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"--print", "-o", "out", "a.txt", "missing*.txt"}, 1, "vellip: Can't find file missing*.txt\n"},
      {{"--print", "--no-clobber", "-o", "exists", "a.txt"},
       1,
       "vellip: File exists.  Change name, or use --overwrite.\n"},
      {{"--print", "--overwrite", "-o", ".", "a.txt"}, 1, "vellip: Can't create the output file.\n"},
      {{"--print", "-o", "/dev/full", "a.txt"},
       1,
       "vellip: Error writing the output: No space left on device\n"},
      {{"--print", "--option=6", "-o", "out", "a.txt"},
       2,
       "vellip: Option 6 has no name, so it cannot be chosen.\nTry 'vellip --help' for more information.\n"},
      {{"--print", "--first=5", "--last=3", "-o", "NUL", "a.txt"},
       0,
       "vellip: First sheet is greater than last sheet.\n"},
      {{"--print", "--option=10", "a.txt"},
       2,
       "vellip: --option takes a number from 0 to 9: 10\nTry 'vellip --help' for more information.\n"},
      {{"--print", "--sides=left", "a.txt"},
       2,
       "vellip: --sides takes both|odd|even: left\nTry 'vellip --help' for more information.\n"},
      {{"--print", "-", "-o", "out", "-"},
       2,
       "vellip: Standard input ('-') can be read only once.\nTry 'vellip --help' for more information.\n"},
      {{"--print", "-P", "", "a.txt"},
       2,
       "vellip: --printer takes the name of a printer\nTry 'vellip --help' for more information.\n"},
      {{"--print", "--frobnicate", "a.txt"},
       2,
       "vellip: unrecognized option '--frobnicate'\nTry 'vellip --help' for more information.\n"},
  };
  for (const Case& c : cases) {
    auto run = runVellip({.args = c.args, .directory = dir.path()});
    EXPECT_EQ(run.status, c.status) << c.args[2];
    EXPECT_EQ(run.err, c.err);
  }
  EXPECT_EQ(readFile(dir / "exists"), "keep me");
}

// The output check is the form's, with --overwrite in its words: a read-only file is refused as
// one that cannot be written, and a file that no new one can replace is refused before the run.
TEST(BatchPrint, TheOutputCheckIsTheFormsWithItsOwnWordForOverwrite) {
  TempDir dir;
  dir.write("a.txt", "x\n");
  chmod(dir.write("readonly.prn", "keep").c_str(), 0444);
  struct Case {
    std::vector<std::string> output;
    std::string err;
  } cases[] = {
      {{"-o", "readonly.prn"}, "vellip: Can't write to the output file specified.\n"},
      {{"--overwrite", "-o", "readonly.prn"}, "vellip: Can't write to the output file specified.\n"},
      // The directory takes no new file beside it (not even from root).
      {{"--overwrite", "-o", "/proc/self/comm"}, "vellip: Can't create the output file.\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--print"};
    args.insert(args.end(), c.output.begin(), c.output.end());
    args.push_back("a.txt");
    auto run = runVellip({.args = args, .directory = dir.path()});
    EXPECT_EQ(run.status, 1) << c.output.back();
    EXPECT_EQ(run.err, c.err);
  }
  EXPECT_EQ(readFile(dir / "readonly.prn"), "keep");
}

TEST(BatchPrint, WithoutLastTheRunGoesOnToTheEnd) {
  TempDir dir;
  // 100,001 sheets of two columns, each column ended by a formfeed; only the last holds text.
  dir.write("long.txt", std::string(200000, '\f') + "x\n");
  auto run = runVellip({.args = {"--print", "--no-headings", "--first=100000", "-o", "out", "long.txt"},
                        .directory = dir.path()});
  EXPECT_EQ(run.status, 0) << run.err;
  std::string out = readFile(dir / "out");
  EXPECT_EQ(std::count(out.begin(), out.end(), '\f'), 2);  // sheets 100,000 and 100,001
  EXPECT_NE(out.find("\fx "), std::string::npos);          // the text starts sheet 100,001
}

TEST(BatchPrint, NoOutputIsCreatedWhenNoFileCanBeRead) {
  // A regular file that not even root may open for reading.
  const char* unreadable = "/proc/sys/vm/drop_caches";
  if (std::FILE* in = std::fopen(unreadable, "rb")) {
    std::fclose(in);
    GTEST_SKIP() << unreadable << " can be read here";
  }
  TempDir dir;
  dir.write("old", "keep me");
  auto run =
      runVellip({.args = {"--print", "--overwrite", "-o", "old", unreadable}, .directory = dir.path()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, std::string("vellip: Can't open file ") + unreadable + ": Permission denied\n");
  EXPECT_EQ(readFile(dir / "old"), "keep me");
  run = runVellip({.args = {"--print", "-o", "new", unreadable}, .directory = dir.path()});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(access((dir / "new").c_str(), F_OK), 0);
}

TEST(BatchPrint, OverwriteReplacesRegularFilesOnlyAndDevicesAreJustOpened) {
  TempDir dir;
  dir.write("a.txt", "x\n");
  dir.write("exists", "old");
  auto replaced =
      runVellip({.args = {"--print", "--overwrite", "-o", "exists", "a.txt"}, .directory = dir.path()});
  EXPECT_EQ(replaced.status, 0) << replaced.err;
  EXPECT_TRUE(readFile(dir / "exists").starts_with("\x1B@"));

  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/null", (dir / "null-link").c_str()), 0);
  for (const char* output : {"/dev/null", "NUL", "nul:", "null-link"}) {
    auto run =
        runVellip({.args = {"--print", "--overwrite", "-o", output, "a.txt"}, .directory = dir.path()});
    EXPECT_EQ(run.status, 0) << output << ": " << run.err;
  }
  struct stat st {};
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  ASSERT_EQ(lstat((dir / "null-link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// About 12 MB of output in the default format: far more than any pipe holds.
std::string bigText() {
  std::string text;
  for (int i = 0; i < 200000; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

// Starts "vellip --print SWITCH -o fifo big.txt" in the directory, writing into a FIFO whose
// reading end (not blocking) is put into `fifo`; its messages are kept or dropped.
pid_t printIntoFifo(const TempDir& dir, const char* headingSwitch, bool keepMessages, int& fifo) {
  if (mkfifo((dir / "fifo").c_str(), 0600) != 0) return -1;
  fifo = open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    if (!keepMessages) dup2(open("/dev/null", O_WRONLY), STDERR_FILENO);
    execl(VELLIP_BINARY, "vellip", "--print", headingSwitch, "-o", "fifo", "big.txt", nullptr);
    _exit(127);
  }
  return pid;
}

// A large file printed into a FIFO that the test reads slowly: the signal arrives while a sheet
// is sent; the sheet's formfeed and the reset codes still come, and the status is 128 + the signal.
void expectStopBySignal(int signal) {
  SCOPED_TRACE(signal);
  TempDir dir;
  dir.write("big.txt", bigText());
  int fifo = -1;
  pid_t pid = printIntoFifo(dir, "--no-headings", true, fifo);
  ASSERT_GE(fifo, 0);
  std::string out;
  bool read = readFifo(fifo, out, 300000);
  kill(pid, read ? signal : SIGKILL);
  read = read && readFifo(fifo, out, std::string::npos);
  close(fifo);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(read);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
  EXPECT_TRUE(out.ends_with("\r\n\f\x1B@"));
  // The 300,000 bytes read before the signal, what was on its way then (the pipe's 64 KiB, the
  // output's three blocks of 64 KiB and the engine's buffer of 256 KiB), and the rest of a row or
  // the sheet built so far: never the whole 9 MB.
  EXPECT_LT(out.size(), 300000u + 64 * 1024 + 3 * 64 * 1024 + 256 * 1024 + 16 * 1024);
}

TEST(BatchPrint, AStopSignalStopsLikeAConfirmedStop) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) expectStopBySignal(signal);
}

// A reader that has stopped reading: a stop signal that comes once the FIFO is full ends the run at
// once with 128 + the signal, what the output still held lost. The grace for the reader is none
// here (the writer's own test moves a clock through it).
TEST(BatchPrint, AStopSignalEndsTheRunWhileTheReaderHasStalled) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    TempDir dir;
    dir.write("big.txt", bigText());
    testing::StalledReader reader(dir / "fifo");
    ASSERT_TRUE(reader.opened());
    pid_t pid = fork();
    if (pid == 0) {
      dup2(open("/dev/null", O_WRONLY), STDERR_FILENO);
      setenv("VELLIP_TEST_STALL_GRACE", "0", 1);
      execl(VELLIP_BINARY, "vellip", "--print", "-o", (dir / "fifo").c_str(), (dir / "big.txt").c_str(),
            nullptr);
      _exit(127);
    }
    int status = 0;
    bool running = true;
    while (running && !reader.full()) {
      running = waitpid(pid, &status, WNOHANG) == 0;
      std::this_thread::yield();
    }
    ASSERT_TRUE(running) << "the run ended before it filled the FIFO";
    kill(pid, signal);
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
  }
}

TEST(BatchPrint, AReaderThatGoesAwayEndsTheRunWithAnError) {
  TempDir dir;
  dir.write("big.txt", bigText());
  // A FIFO whose reader takes a little and closes it.
  int fifo = -1;
  pid_t pid = printIntoFifo(dir, "--headings", false, fifo);
  ASSERT_GE(fifo, 0);
  std::string out;
  bool read = readFifo(fifo, out, 100000);
  close(fifo);
  int status = 0;
  if (!read) kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  ASSERT_TRUE(read);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

TEST(BatchPrint, AnOutputThatIsOneOfTheInputsIsRefusedBeforeAnythingIsWritten) {
  TempDir dir;
  dir.write("in.txt", "precious\n");
  ASSERT_EQ(link((dir / "in.txt").c_str(), (dir / "hard.txt").c_str()), 0);
  ASSERT_EQ(symlink("in.txt", (dir / "soft.txt").c_str()), 0);
  for (const char* output : {"in.txt", "hard.txt", "soft.txt", "./in.txt"}) {
    auto run =
        runVellip({.args = {"--print", "--overwrite", "-o", output, "i?.txt"}, .directory = dir.path()});
    EXPECT_EQ(run.status, 1) << output;
    EXPECT_EQ(run.err, "vellip: The output file is one of the files to print.\n") << output;
    EXPECT_EQ(readFile(dir / "in.txt"), "precious\n") << output;
  }
  // A pattern that the output would match once it is created: the names are matched first, so
  // the output is never read while it grows (the limit ends a run that would fill the disk).
  dir.write("a.prn", "alpha\n");
  auto run = runVellip({.args = {"--print", "--no-headings", "-o", "z.prn", "*.prn"},
                        .directory = dir.path(),
                        .fileSizeLimit = 1 << 20});
  EXPECT_EQ(run.status, 0) << run.err;
  std::string out = readFile(dir / "z.prn");
  EXPECT_NE(out.find("alpha"), std::string::npos);
  EXPECT_LT(out.size(), 10000u);
}

// Runs the shell script in the directory with "$V" standing for the program.
testing::ProgramResult shellRun(const std::string& script, const TempDir& dir) {
  return testing::runProgram("/bin/sh",
                             {.args = {"-c", "V=" VELLIP_BINARY "; " + script}, .directory = dir.path()});
}

// Standard output and standard input are compared with the output and the inputs as named files
// are: a regular file behind them that is both read and written is refused.
TEST(BatchPrint, StandardStreamsOnAnInputOrTheOutputAreRefused) {
  TempDir dir;
  for (const char* script : {
           "\"$V\" --print --no-headings -o - s.txt >> s.txt",
           "\"$V\" --print -o - - < s.txt >> s.txt",
           "\"$V\" --print --overwrite -o s.txt - < s.txt",
           "\"$V\" --print --overwrite -o /dev/stdout s.txt >> s.txt",
       }) {
    dir.write("s.txt", "precious\n");
    auto run = shellRun(script, dir);
    EXPECT_EQ(run.status, 1) << script;
    EXPECT_EQ(run.err, "vellip: The output file is one of the files to print.\n") << script;
    EXPECT_EQ(readFile(dir / "s.txt"), "precious\n") << script;
  }
  // Another file behind them is fine.
  auto run = shellRun("\"$V\" --print --no-headings -o - - < s.txt >> other.txt", dir);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(readFile(dir / "other.txt").find("precious"), std::string::npos);
}

// A path of one of the program's own descriptors is written through it, as the shell opened it
// (appending here): the file behind it is neither replaced nor emptied, and needs no --overwrite.
TEST(BatchPrint, APathOfAnOwnDescriptorIsWrittenThroughIt) {
  TempDir dir;
  dir.write("s.txt", "text\n");
  for (const char* output : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1", "/dev/fd/3"}) {
    std::string log = dir.write("log.txt", "old line\n");
    struct stat before {};
    ASSERT_EQ(stat(log.c_str(), &before), 0);
    auto run = shellRun(
        std::string("\"$V\" --print --no-headings -o ") + output + " s.txt >> log.txt 3>> log.txt", dir);
    EXPECT_EQ(run.status, 0) << output << ": " << run.err;
    std::string content = readFile(log);
    EXPECT_TRUE(content.starts_with("old line\n\x1B@")) << output;
    EXPECT_NE(content.find("text"), std::string::npos) << output;
    struct stat after {};
    ASSERT_EQ(stat(log.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << output << " was replaced";
  }
  auto closed = shellRun("\"$V\" --print -o /dev/fd/7 s.txt 7>&-", dir);
  EXPECT_EQ(closed.status, 1);
  EXPECT_EQ(closed.err, "vellip: Cannot write to /dev/fd/7: Bad file descriptor\n");
}

// Started with standard descriptors closed, the program's own messages never go into a file it
// opens later.
TEST(BatchPrint, ClosedStandardDescriptorsAreNeverTakenByTheOutput) {
  TempDir dir;
  dir.write("a.txt", "alpha\n");
  ASSERT_EQ(symlink("/proc/self/mem", (dir / "mem").c_str()), 0);  // opens, but reading fails
  auto run = shellRun("\"$V\" --print --no-headings -o out a.txt mem 2>&-", dir);
  EXPECT_EQ(run.status, 1) << "the file that could not be read";
  std::string out = readFile(dir / "out");
  EXPECT_NE(out.find("alpha"), std::string::npos);
  EXPECT_EQ(out.find("vellip"), std::string::npos) << "a message went into the output";

  // Standard output closed takes no run, as it takes no write: /dev/null holds it only so that no
  // file takes its number.
  for (const char* output : {"-", "/dev/stdout"}) {
    auto closed = shellRun(std::string("\"$V\" --print -o ") + output + " a.txt >&-", dir);
    EXPECT_EQ(closed.status, 1) << output;
    EXPECT_EQ(closed.err, output == std::string("-")
                              ? "vellip: Error writing the output: Bad file descriptor\n"
                              : "vellip: Cannot write to /dev/stdout: Bad file descriptor\n");
  }

  // Standard input closed reads as empty.
  auto input = shellRun("\"$V\" --print --no-headings -o out2 - <&-", dir);
  EXPECT_EQ(input.status, 0) << input.err;
  EXPECT_EQ(readFile(dir / "out2"),
            "\x1B@\x1B!\x05\x1B"
            "3!\x1B@");
}

// A replaced output gets the old file's owner and group (root may give them); hard links keep
// the old content, as for any new file.
TEST(BatchPrint, AReplacedOutputKeepsItsOwnerAndGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  TempDir dir;
  dir.write("a.txt", "alpha\n");
  std::string out = dir.write("own.prn", "old");
  ASSERT_EQ(chown(out.c_str(), 4242, 4343), 0);
  ASSERT_EQ(chmod(out.c_str(), 0640), 0);
  ASSERT_EQ(link(out.c_str(), (dir / "hard.prn").c_str()), 0);
  auto run =
      runVellip({.args = {"--print", "--overwrite", "-o", "own.prn", "a.txt"}, .directory = dir.path()});
  EXPECT_EQ(run.status, 0) << run.err;
  struct stat st {};
  ASSERT_EQ(stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 4242u);
  EXPECT_EQ(st.st_gid, 4343u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_NE(readFile(out).find("alpha"), std::string::npos);
  EXPECT_EQ(readFile(dir / "hard.prn"), "old");
}

TEST(BatchPrint, ARunKilledMidwayLeavesTheOldOutputAsItWas) {
  TempDir dir;
  dir.write("big.txt", std::string(20000000, 'x'));
  std::string old = dir.write("out.prn", "the old output");
  chmod(old.c_str(), 0640);
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    execl(VELLIP_BINARY, "vellip", "--print", "--overwrite", "-o", "out.prn", "big.txt", nullptr);
    _exit(127);
  }
  // Killed once the new output beside the old one has taken its first block of bytes (the check's
  // trial file beside it comes and goes empty before).
  bool writing = false;
  while (!writing && waitpid(pid, nullptr, WNOHANG) == 0) {
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      const std::string name = entry.path().filename();
      std::error_code gone;
      if (name.starts_with(".out.prn.") && entry.file_size(gone) > 0 && !gone)
        writing = kill(pid, SIGKILL) == 0;
    }
  }
  waitpid(pid, nullptr, 0);
  EXPECT_TRUE(writing) << "the run ended before it was seen writing a new file";
  EXPECT_EQ(readFile(old), "the old output");

  // A run that ends replaces the old file, keeping its permission bits.
  dir.write("small.txt", "x\n");
  auto run =
      runVellip({.args = {"--print", "--overwrite", "-o", "out.prn", "small.txt"}, .directory = dir.path()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(readFile(old).starts_with("\x1B@"));
  struct stat st {};
  ASSERT_EQ(stat(old.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(BatchPrint, AFileSizeLimitIsReportedAsAWriteErrorAndKeepsTheOldFile) {
  TempDir dir;
  dir.write("big.txt", bigText());
  dir.write("out.prn", "old");
  auto run = runVellip({.args = {"--print", "--overwrite", "-o", "out.prn", "big.txt"},
                        .directory = dir.path(),
                        .fileSizeLimit = 100000});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "vellip: Error writing the output: File too large\n");
  EXPECT_EQ(readFile(dir / "out.prn"), "old");
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();  // nothing left behind
  }
}

TEST(BatchPrint, HostileNamesAreShownVisiblyAndCut) {
  TempDir dir;
  const std::string name = "a\x1b[2J\fb.txt";
  dir.write(name, "text\n");
  // Headings on: the formfeed in the name does not reach the printer as one.
  auto run = runVellip({.args = {"--print", "--headings", "-o", "out", name}, .directory = dir.path()});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string out = readFile(dir / "out");
  EXPECT_EQ(std::count(out.begin(), out.end(), '\f'), 1);
  EXPECT_NE(out.find("a^[[2J^Lb.txt, filed"), std::string::npos);
  EXPECT_EQ(out.find("\x1b[2J"), std::string::npos);

  auto missing =
      runVellip({.args = {"--print", "-o", "out", "x\x1b]0;owned\x07\n"}, .directory = dir.path()});
  EXPECT_EQ(missing.err, "vellip: Can't find file x^[]0;owned^G^J\n");
  const std::string huge(100000, 'n');
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--print", "-o", "out", huge},
                                               {"--print", "--first", huge, "x"},
                                               {"--print", "-o", huge, "x"},
                                               {"--print", "--" + huge},
                                               {huge, "x"}}) {
    auto cut = runVellip({.args = args, .directory = dir.path()});
    EXPECT_NE(cut.status, 0);
    EXPECT_LT(cut.err.size(), 400u) << cut.err.substr(0, 100);
    EXPECT_NE(cut.err.find("...nnn"), std::string::npos) << cut.err.substr(0, 100);
  }
}

// Ten thousand names on the command line: each is looked up directly, once, and the directory
// is never read (strace counts the reads), so the run takes about what one pattern takes.
TEST(BatchPrint, ManyNamesWithoutWildcardsNeverReadTheDirectory) {
  if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  TempDir dir;
  std::vector<std::string> args = {
      "-f",      "-qq",           "-c", "-o", dir / "calls", "-e", "trace=getdents64", VELLIP_BINARY,
      "--print", "--no-headings", "-o", "out"};
  for (int i = 0; i < 10000; ++i) {
    const std::string name = "f" + std::to_string(i);
    dir.write(name, name + "\n");
    args.push_back(name);
  }
  // LeakSanitizer cannot work under strace (in the sanitizer build).
  auto run = testing::runProgram(
      "/usr/bin/strace", {.args = args, .env = {"ASAN_OPTIONS=detect_leaks=0"}, .directory = dir.path()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(readFile(dir / "calls").find("getdents64"), std::string::npos) << readFile(dir / "calls");
  const std::string out = readFile(dir / "out");
  EXPECT_NE(out.find("f0 "), std::string::npos);
  EXPECT_NE(out.find("f9999"), std::string::npos);
  EXPECT_LT(out.find("f1234 "), out.find("f1235 "));  // in the order given
}

TEST(BatchPrint, TheEncodingOptionChoosesHowTextIsRead) {
  TempDir dir;
  dir.write("a.txt", "caf\xC3\xA9\n");
  dir.write("latin.txt", "caf\xE9 \x93\x80\x93\n");  // Windows-1252: quotes and a euro sign
  struct Case {
    const char* option;
    const char* file;
    const char* row;
  } cases[] = {
      {"--encoding=auto", "a.txt", "3!caf\x82 "},
      {"--encoding=utf-8", "a.txt", "3!caf\x82 "},
      {"--encoding=cp437", "a.txt", "3!caf\xC3\xA9 "},
      {"--encoding=auto", "latin.txt", "3!caf\xE9 \x93\x80\x93 "},  // not UTF-8: code page 437
      {"--encoding=latin1", "latin.txt", "3!caf\x82 ??? "},         // what code page 437 lacks is "?"
  };
  for (const Case& c : cases) {
    auto run = runVellip({.args = {"--print", "-o", "out", "--overwrite", "--no-headings", c.option, c.file},
                          .directory = dir.path()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(readFile(dir / "out").find(c.row), std::string::npos) << c.option << " " << c.file;
  }
  auto pdf = runVellip(
      {.args = {"--print", "-o", "latin.pdf", "--encoding=latin1", "latin.txt"}, .directory = dir.path()});
  ASSERT_EQ(pdf.status, 0) << pdf.err;
  auto text = testing::runProgram("/usr/bin/pdftotext", {.args = {dir / "latin.pdf", "-"}});
  EXPECT_NE(text.out.find("caf\u00e9 \u201c\u20ac\u201c"), std::string::npos) << text.out;
  // Left to auto, a file that is not UTF-8 is Windows-1252 on the pages unless it draws code page
  // 437's boxes; a printer gets the file's own bytes either way.
  const std::string prose =
                        "Caf\xE9 na\xEFve \xFC"
                        "ber Stra\xDF"
                        "e",
                    box[] = {"\xC9\xCD\xCD\xCD\xBB", "\xBA \xB0\xB1\xB2 \xBA", "\xC8\xCD\xCD\xCD\xBC"};
  dir.write("prose.txt", prose + "\n");
  dir.write("box.txt", box[0] + "\n" + box[1] + "\n" + box[2] + "\n");
  for (const char* file : {"prose.txt", "box.txt"}) {
    auto raw = runVellip(
        {.args = {"--print", "-o", "out", "--overwrite", "--no-headings", file}, .directory = dir.path()});
    ASSERT_EQ(raw.status, 0) << raw.err;
    const std::string bytes = readFile(dir / "out");
    for (const std::string& line : file == std::string("box.txt") ? std::vector<std::string>(box, box + 3)
                                                                  : std::vector<std::string>{prose})
      EXPECT_NE(bytes.find(line + ' '), std::string::npos) << file << ": " << line;
  }
  auto pages = runVellip({.args = {"--print", "-o", "auto.pdf", "--no-headings", "prose.txt", "box.txt"},
                          .directory = dir.path()});
  ASSERT_EQ(pages.status, 0) << pages.err;
  text = testing::runProgram("/usr/bin/pdftotext", {.args = {"-layout", dir / "auto.pdf", "-"}});
  for (const char* line : {"Caf\u00e9 na\u00efve \u00fcber Stra\u00dfe", "\u2554\u2550\u2550\u2550\u2557",
                           "\u2551 \u2591\u2592\u2593 \u2551", "\u255a\u2550\u2550\u2550\u255d"})
    EXPECT_NE(text.out.find(line), std::string::npos) << line << "\n" << text.out;
  auto wrong = runVellip({.args = {"--print", "--encoding=latin-2", "a.txt"}, .directory = dir.path()});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_NE(wrong.err.find("--encoding takes auto|utf-8|cp437|latin1: latin-2"), std::string::npos)
      << wrong.err;
}

// The text a Ctrl-Z or a zero byte leaves out is told on standard error, once per file, also with
// --quiet; it is a notice, not an error: the status stays 0.
TEST(BatchPrint, TextLeftOutIsToldOnStandardErrorWithoutAnError) {
  TempDir dir;
  const std::string dos =
      "abc\x1A"
      "def\nline2\n";
  dir.write("dos.txt", dos);
  std::string binary;
  for (int i = 0; i < 2000000; ++i) binary += static_cast<char>(i % 97 == 0 ? '\n' : i % 26 + 'a');
  for (std::size_t at = 5; at < binary.size(); at += 970) binary[at] = '\0';  // on 2062 lines
  dir.write("data.bin", binary);
  const std::string told =
      "vellip: dos.txt: its text ends at the Ctrl-Z at byte 3; the 10 bytes after it are not printed.\n";
  for (bool quiet : {false, true}) {
    std::vector<std::string> args{"--print", "-o", "out", "--overwrite", "dos.txt"};
    if (quiet) args.push_back("--quiet");
    auto run = runVellip({.args = args, .directory = dir.path()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, told);
  }
  auto piped = runVellip(
      {.args = {"--print", "-o", "out", "--overwrite", "-"}, .input = dos, .directory = dir.path()});
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.err,
            "vellip: (standard input): its text ends at the Ctrl-Z at byte 3; the 10 bytes after it are not "
            "printed.\n");
  auto both =
      runVellip({.args = {"--print", "-o", "out", "--overwrite", "data.bin", "missing.txt", "dos.txt"},
                 .directory = dir.path()});
  EXPECT_EQ(both.status, 1) << "for the missing file alone";
  EXPECT_EQ(both.err,
            "vellip: Can't find file missing.txt\n"
            "vellip: data.bin: 2062 lines are cut at a zero byte; the rest of each is not printed.\n" +
                told);
  auto clean = runVellip(
      {.args = {"--print", "-o", "out", "--overwrite", "-"}, .input = "abc\n\x1A", .directory = dir.path()});
  EXPECT_EQ(clean.status, 0);
  EXPECT_EQ(clean.err, "") << "a Ctrl-Z that ends the file leaves nothing out";
}

// As pr, sort -o and the like: a missing file is told and the rest printed, an output file is
// replaced, a pipeline's reader that has read enough ends the run quietly.
TEST(BatchPrint, BehavesAsOtherCommandLineTools) {
  TempDir dir;
  dir.write("a.txt", "alpha\n");
  dir.write("exists", "old");
  dir.makeDirectory("sub");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
    const char* output;  // a file that holds "alpha" after the run, or nothing
  } cases[] = {
      {{"-o", "out", "a.txt", "missing.txt"}, 1, "vellip: Can't find file missing.txt\n", "out"},
      {{"-o", "none", "missing.txt", "gone*.txt"},
       1,
       "vellip: Can't find file missing.txt\nvellip: Can't find file gone*.txt\n",
       nullptr},
      {{"-o", "dir", "sub", "a.txt"}, 1, "vellip: sub is a directory\n", "dir"},
      {{"-o", "exists", "a.txt"}, 0, "", "exists"},
      {{"-P", "laser", "-o", "file", "a.txt"},
       0,
       "vellip: -P is unused: the output is not a printer (PRN, LPT1 to LPT3 or PDF)\n",
       "file"},
      {{"--copies=2", "--duplex=long", "--job-option=media=iso_a4_210x297mm", "-o", "file", "a.txt"},
       0,
       "vellip: --copies is unused: the output is not a printer (PRN, LPT1 to LPT3 or PDF)\n"
       "vellip: --duplex is unused: the output is not a printer (PRN, LPT1 to LPT3 or PDF)\n"
       "vellip: --job-option is unused: the output is not a printer (PRN, LPT1 to LPT3 or PDF)\n",
       "file"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"--print", "--quiet"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto run = runVellip({.args = args, .directory = dir.path()});
    EXPECT_EQ(run.status, c.status) << c.args[1];
    EXPECT_EQ(run.err, c.err) << c.args[1];
    if (c.output != nullptr) {
      EXPECT_NE(readFile(dir / c.output).find("alpha"), std::string::npos) << c.output;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "none"));

  auto screen = runVellip({.args = {"-o", "x.pdf", "a.txt"}, .directory = dir.path()});
  EXPECT_EQ(screen.status, 2);
  EXPECT_EQ(screen.err.substr(0, screen.err.find('\n')),
            "vellip: -o is an option of a print run without the screen: it needs --print");

  // A reader that stops early: the status of a writer killed by SIGPIPE, and no message.
  dir.write("big.txt", std::string(1 << 22, 'x') + "\n");
  auto piped = testing::runProgram(
      "/bin/bash",
      {.args = {"-c", std::string(VELLIP_BINARY) + " --print -o - big.txt | head -c 1 >/dev/null;"
                                                   " echo ${PIPESTATUS[0]}"},
       .directory = dir.path()});
  EXPECT_EQ(piped.out, "141\n");
  EXPECT_EQ(piped.err, "");
}

TEST(BatchPrint, OptionsByNameAndTheirList) {
  TempDir dir;
  dir.write("a.txt", "x\n");
  auto list = runVellip({.args = {"--print", "--list-options", "--option=lj"}, .directory = dir.path()});
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_NE(list.out.find("No  Name"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("\n    0  FX, 2 pages/sheet "), std::string::npos) << list.out;
  EXPECT_NE(
      list.out.find("\n *  5  LJ, 2 pages/sheet                 PCL      2            80    66     10560\n"),
      std::string::npos)
      << list.out;
  EXPECT_NE(list.out.find("\n    6  (no name, cannot be chosen)\n"), std::string::npos) << list.out;
  // The list stands alone, as --help does.
  auto alone = runVellip({.args = {"--list-options", "--option=lj"}, .directory = dir.path()});
  EXPECT_EQ(alone.status, 0) << alone.err;
  EXPECT_EQ(alone.out, list.out);
  struct Case {
    const char* option;
    int status;
    const char* said;  // the start of the output, or of the error
  } cases[] = {
      {"--option=LJ, 2 pages/sheet", 0,
       "\x1B"
       "E"},
      {"--option=fx, 2 l", 0,
       "\x1B@\x1B!\x05\x1B"
       "3\r\x1BS1"},  // FX, 2 long columns
      {"--option=FX", 2, "vellip: FX names more than one option: 0 \"FX, 2 pages/sheet\", 1 "},
      {"--option=Epson", 2, "vellip: No option is named Epson (see --list-options)"},
  };
  for (const Case& c : cases) {
    auto run = runVellip({.args = {"--print", "-o", "-", c.option, "a.txt"}, .directory = dir.path()});
    EXPECT_EQ(run.status, c.status) << c.option << run.err;
    EXPECT_TRUE((c.status == 0 ? run.out : run.err).starts_with(c.said)) << c.option << run.err;
  }
}

TEST(BatchPrint, ListingOptionsReachTheEngine) {
  TempDir dir;
  dir.write("a.txt", "x\ty\n" + std::string(70, 'a') + " " + std::string(20, 'b') + "\n");
  auto run = runVellip({.args = {"--print", "-o", "out", "--line-numbers", "--split=words", "--tab-width=4",
                                 "--title=Listing", "a.txt"},
                        .directory = dir.path()});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string out = readFile(dir / "out");
  EXPECT_NE(out.find("Listing, filed "), std::string::npos);
  EXPECT_NE(out.find("\r\n   1 x   y "), std::string::npos);
  // Columns of 79: the number's 5 positions, 70 a's and a blank, then the b's on a marked row.
  EXPECT_NE(out.find("\r\n   2 " + std::string(70, 'a') + "    "), std::string::npos);
  EXPECT_NE(out.find("\r\n\xAF    " + std::string(20, 'b') + " "), std::string::npos);
  // After --split=words, --split alone splits at the width again and --no-split cuts.
  auto after = [&](const char* split) {
    return runVellip({.args = {"--print", "-o", "-", "--line-numbers", "--split=words", split, "a.txt"},
                      .directory = dir.path()})
        .out;
  };
  const std::string atWidth = after("--split"), cut = after("--no-split");
  EXPECT_NE(atWidth.find("   2 " + std::string(70, 'a') + " bbb"), std::string::npos) << atWidth;
  EXPECT_NE(atWidth.find("\r\n\xAF    " + std::string(17, 'b') + " "), std::string::npos) << atWidth;
  EXPECT_NE(cut.find("   2 " + std::string(70, 'a') + " bbb"), std::string::npos) << cut;
  EXPECT_EQ(cut.find(std::string(17, 'b')), std::string::npos) << cut;
  for (const char* wrong : {"--tab-width=0", "--tab-width=17", "--split=lines"}) {
    auto refused = runVellip({.args = {"--print", wrong, "a.txt"}, .directory = dir.path()});
    EXPECT_EQ(refused.status, 2) << wrong;
  }
}

// A heading of one's own reaches the engine with its dates; a field that does not exist is a usage
// error naming it, before anything is printed.
TEST(BatchPrint, AHeadingOfOnesOwnAndItsUnknownFields) {
  TempDir dir;
  dir.write("a.txt", "x\n");
  auto run =
      runVellip({.args = {"--print", "-o", "-", "--heading=%N %D\t%s of %S", "--date-format=iso", "a.txt"},
                 .env = {"SOURCE_DATE_EPOCH=1700000000"},
                 .directory = dir.path()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("\x1B-1a.txt 2023-11-14" + std::string(61, ' ') + "1 of 1"), std::string::npos)
      << run.out;
  auto refused =
      runVellip({.args = {"--print", "-o", "out", "--footer=%n %q %x%", "a.txt"}, .directory = dir.path()});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err.substr(0, refused.err.find('\n')),
            "vellip: --footer takes the fields %n %N %d %t %D %T %s %S %i %%, not %q %x %: %n %q %x%");
  EXPECT_FALSE(std::filesystem::exists(dir / "out"));
}

// Every setting that is on or off takes yes or no (and true|false, on|off) in any case, beside its
// own spelling and its --no- form; so does --split beside its words.
TEST(BatchPrint, EveryOnOffSettingTakesYesOrNo) {
  TempDir dir;
  dir.write("a.txt",
            "a\n   \n" + std::string(70, 'x') + " " + std::string(30, 'y') + "\n\033[1mbold\033[0m\n");
  auto printed = [&](std::vector<std::string> options) {
    options.insert(options.begin(), {"--print", "-o", "-", "--split"});
    options.push_back("a.txt");
    auto run = runVellip({.args = options, .env = {"SOURCE_DATE_EPOCH=1700000000"}, .directory = dir.path()});
    EXPECT_EQ(run.status, 0) << options[4] << run.err;
    return run.out;
  };
  struct Case {
    const char* spelling;
    const char* same;      // the spelling it stands for
    const char* opposite;  // given before it, and printing otherwise
  } cases[] = {
      {"--blank-lines=no", "--no-blank-lines", "--blank-lines"},
      {"--blank-lines=YES", "--blank-lines", "--no-blank-lines"},
      {"--headings=No", "--no-headings", "--headings"},
      {"--headings=on", "--headings", "--no-headings"},
      {"--line-numbers=yes", "--line-numbers", "--no-line-numbers"},
      {"--line-numbers=false", "--no-line-numbers", "--line-numbers"},
      {"--wrap-mark=TRUE", "--wrap-mark", "--no-wrap-mark"},
      {"--wrap-mark=off", "--no-wrap-mark", "--wrap-mark"},
      {"--sgr=no", "--no-sgr", "--sgr"},
      {"--sgr=yes", "--sgr", "--no-sgr"},
      {"--split=no", "--no-split", "--split"},
      {"--split=yes", "--split", "--no-split"},
      {"--split=true", "--split", "--no-split"},
      {"--split=OFF", "--no-split", "--split"},
      {"--split=Words", "--split=words", "--split=width"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spelling);
    const std::string same = printed({c.same});
    EXPECT_EQ(printed({c.opposite, c.spelling}), same);
    EXPECT_NE(printed({c.opposite}), same);
  }
  struct Wrong {
    const char* option;
    const char* error;
  } wrong[] = {
      {"--split=", "vellip: --split takes width|words|yes|no: \n"},
      {"--blank-lines=maybe", "vellip: --blank-lines takes yes|no: maybe\n"},
      {"--headings=", "vellip: --headings takes yes|no: \n"},
      {"--no-headings=yes", "vellip: option '--no-headings' doesn't allow an argument\n"},
      {"--format=Pdf,", "vellip: --format takes raw|pdf|ps: Pdf,\n"},
  };
  for (const Wrong& w : wrong) {
    auto run = runVellip({.args = {"--print", "-o", "-", w.option, "a.txt"}, .directory = dir.path()});
    EXPECT_EQ(run.status, 2) << w.option;
    EXPECT_EQ(run.err, std::string(w.error) + "Try 'vellip --help' for more information.\n");
    EXPECT_EQ(run.out, "");
  }
  auto pdf = runVellip({.args = {"--print", "-o", "-", "--format=PDF", "a.txt"}, .directory = dir.path()});
  EXPECT_TRUE(pdf.out.starts_with("%PDF-")) << pdf.err;
}

// Through a pipeline: standard input in, standard output out, byte for byte what the files give.
TEST(BatchPrint, ReadsAndWritesPipes) {
  TempDir dir;
  dir.write("a.txt", "alpha\n");
  dir.write("b.txt", "bravo\n");
  auto fromFiles =
      runVellip({.args = {"--print", "-o", "expected", "--no-headings", "--divider=10", "a.txt", "b.txt"},
                 .directory = dir.path()});
  ASSERT_EQ(fromFiles.status, 0) << fromFiles.err;
  const std::string expected = readFile(dir / "expected");
  struct Case {
    std::string pipeline;
  } cases[] = {
      {"printf 'alpha\\nbravo\\n' | $VELLIP --print -o - --no-headings --divider=10 | cat > got"},
      {"printf 'bravo\\n' | $VELLIP --print a.txt - -o - --no-headings --divider=10 > got"},  // "-" among the
                                                                                              // files
      {"printf 'alpha\\nbravo\\n' | $VELLIP --print --no-headings --divider=10 -o - - > got"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pipeline);
    std::filesystem::remove(dir / "got");
    auto run = testing::runProgram("/bin/sh", {.args = {"-c", c.pipeline},
                                               .env = {std::string("VELLIP=") + VELLIP_BINARY},
                                               .directory = dir.path()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(readFile(dir / "got"), expected);
  }

  // The heading names standard input, with the date of printing as its date too.
  auto headed = runVellip({.args = {"--print", "-o", "-"}, .input = "x\n", .directory = dir.path()});
  EXPECT_EQ(headed.status, 0) << headed.err;
  std::smatch stamps;
  ASSERT_TRUE(
      std::regex_search(headed.out, stamps,
                        std::regex(" \\(standard input\\), filed (\\S+ \\S+), printed (\\S+ \\S+), sheet 1")))
      << headed.out;
  EXPECT_EQ(stamps[1], stamps[2]);
}

TEST(BatchPrint, HelpDescribesBothModes) {
  auto help = runVellip({.args = {"--help"}});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, helpText());
  EXPECT_NE(help.out.find("vellip --print [OPTION...] [FILE...]"), std::string::npos);
  EXPECT_NE(help.out.find("PRN, LPT1"), std::string::npos);
  EXPECT_NE(help.out.find("~/.config/vellip/VELLIP.CFG"), std::string::npos);
  for (int n = 0; n < 6; ++n) {  // the built-in options by name
    EXPECT_NE(help.out.find(std::to_string(n) + " \"" + BuiltInOptions[n].optionName + "\""),
              std::string::npos)
        << n;
  }
  EXPECT_EQ(runVellip({.args = {"--print", "--help"}}).out, helpText());
  EXPECT_EQ(runVellip({.args = {"--print", "a.txt", "-h"}}).out, helpText());
}

}  // namespace
}  // namespace vellip
