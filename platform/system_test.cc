/*
 * Exercises the platform layer against the real operating system: files, links, FIFOs, devices,
 * environment variables, signals and resource limits are set up for real and the results compared.
 * Cases that share a rule sit in a table run by one loop. Some tests change state of the whole
 * process, such as the working directory, the environment, stdin and limits, so the order of
 * changing, checking and putting back matters. What would end or cripple the test program, such as
 * a fatal signal or a lack of descriptors, happens in a forked child: runInChild starts it, say
 * writes its findings into a pipe, and the parent compares them.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/output.h"
#include "platform/shell.h"
#include "platform/signals.h"
#include "testing/saved_variables.h"
#include "testing/temp_dir.h"

namespace vellip {
namespace {

using testing::readFile;
using testing::SavedVariables;
using testing::TempDir;
using Names = std::vector<std::string>;

TEST(DirectorySearch, MatchesRegularFilesOnlyInSortedOrder) {
  TempDir dir;
  // "a.txt" and "A.TXT" must be two files here, so the temporary directory has to be on a file
  // system that tells case apart.
  for (const char* name : {"b.txt", "A.TXT", "a.txt", ".hidden.txt", "notes.md", "x[1].txt"})
    dir.write(name, "x");
  dir.makeDirectory("folder.txt");                       // a directory never matches
  symlink("a.txt", (dir / "link.txt").c_str());          // a link to a file is that file
  symlink("folder.txt", (dir / "dirlink.txt").c_str());  // a link to a directory is not
  mkfifo((dir / "pipe.txt").c_str(), 0600);              // nor is a FIFO

  struct Case {
    std::string pattern;
    Names names;
  } cases[] = {
      {"*.txt", {".hidden.txt", "a.txt", "b.txt", "link.txt", "x[1].txt"}},
      {"?.txt", {"a.txt", "b.txt"}},
      {"*.TXT", {"A.TXT"}},
      {"notes.md", {"notes.md"}},
      {"x[1].txt", {"x[1].txt"}},  // brackets are no wildcards
      {"folder.txt", {}},
      {"missing", {}},
      {"", {}},
  };
  // The expected names are bare, without the directory, and in byte order: "." (0x2E) puts
  // ".hidden.txt" before "a.txt". Unlike in a shell, "*" also takes a leading dot.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(findFiles(dir.path() + c.pattern), c.names);
  }
  EXPECT_EQ(findFiles(dir.path()), Names{});  // a directory prefix without a name matches nothing
  EXPECT_EQ(findFiles(dir / "nowhere/*"), Names{});
}

TEST(DirectorySearch, UnicodeNamesMatchByCharacterAndOtherNamesByByte) {
  TempDir dir;
  const std::string resume = "r\xC3\xA9sum\xC3\xA9.txt", latin1 = "r\xE9sum\xE9.txt",
                    japanese = "\xE6\x97\xA5\xE6\x9C\xAC.txt";
  for (const std::string& name : {resume, latin1, japanese}) dir.write(name, "x");
  struct Case {
    std::string pattern;
    Names names;
  } cases[] = {
      {resume, {resume}},
      {"r?sum?.txt", {resume, latin1}},  // a "?" is one character of a UTF-8 name, one byte of another
      {"??.txt", {japanese}},
      {latin1, {latin1}},
      {"r*", {resume, latin1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(findFiles(dir.path() + c.pattern), c.names);
  }
}

TEST(DirectorySearch, AtokenWithoutDirectorySearchesTheCurrentOne) {
  TempDir dir;
  dir.write("one.c", "");
  dir.write("sub/two.c", "");
  // The working directory belongs to the whole process, so it is noted here and put back at the
  // end; otherwise later tests would run inside a directory that is gone.
  std::string here = currentDirectory();
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  EXPECT_EQ(findFiles("*.c"), Names{"one.c"});
  EXPECT_EQ(findFiles("sub/*.c"), Names{"two.c"});
  // The kernel reports the working directory with links resolved, while the temporary path may
  // lead through one; canonical brings the two to the same form.
  EXPECT_EQ(std::filesystem::path(currentDirectory()), std::filesystem::canonical(dir.path()));
  ASSERT_EQ(chdir(here.c_str()), 0);
}

TEST(DateTimes, FileWriteTimeIsTheModificationTimeInLocalTime) {
  TempDir dir;
  std::string path = dir.write("old.txt", "x");
  std::tm when{};
  // std::tm counts years from 1900 and months from 0, so 4 is May and the stamp below must say
  // month 5.
  when.tm_year = 2003 - 1900;
  when.tm_mon = 4;
  when.tm_mday = 6;
  when.tm_hour = 14;
  when.tm_min = 35;
  when.tm_sec = 7;
  // Minus one lets mktime find out whether summer time held on that date; a fixed 0 or 1 could
  // shift the hour by one.
  when.tm_isdst = -1;
  timeval times[2] = {{std::mktime(&when), 0}, {std::mktime(&when), 0}};
  ASSERT_EQ(utimes(path.c_str(), times), 0);
  std::FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  auto stamp = fileWriteTime(f);
  std::fclose(f);
  ASSERT_TRUE(stamp);
  EXPECT_EQ(stamp->year, 2003);
  EXPECT_EQ(stamp->month, 5);
  EXPECT_EQ(stamp->day, 6);
  EXPECT_EQ(stamp->hour, 14);
  EXPECT_EQ(stamp->minute, 35);
  EXPECT_EQ(stamp->second, 7);
}

TEST(DateTimes, SystemDateTimeIsNow) {
  // Whole seconds taken before and after bracket the answer, so the test holds even when the clock
  // ticks in between. SOURCE_DATE_EPOCH must be unset here, as systemDateTime would give its time
  // instead.
  std::time_t before = std::time(nullptr);
  DateTime now = systemDateTime();
  std::tm t{};
  t.tm_year = now.year - 1900;
  t.tm_mon = now.month - 1;
  t.tm_mday = now.day;
  t.tm_hour = now.hour;
  t.tm_min = now.minute;
  t.tm_sec = now.second;
  t.tm_isdst = -1;
  std::time_t back = std::mktime(&t);
  EXPECT_GE(back, before);
  EXPECT_LE(back, std::time(nullptr));
}

TEST(WriteAccess, TellsMissingFromReadOnlyEvenForRoot) {
  TempDir dir;
  std::string writable = dir.write("w.txt", "x");
  std::string readOnly = dir.write("r.txt", "x");
  ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
  EXPECT_EQ(testWriteAccess(writable.c_str()), WriteAccess::Allowed);
  // Root may open a file of mode 0444 for writing, so for root this answer cannot come from trying
  // to open it.
  EXPECT_EQ(testWriteAccess(readOnly.c_str()), WriteAccess::Denied);
  EXPECT_EQ(testWriteAccess((dir / "none.txt").c_str()), WriteAccess::NotFound);
  EXPECT_EQ(testWriteAccess((dir / "none/deeper.txt").c_str()), WriteAccess::NotFound);
  // Here the parent is a file, so the system reports "not a directory" rather than "no such file";
  // both count as NotFound.
  EXPECT_EQ(testWriteAccess((dir / "w.txt/deeper.txt").c_str()), WriteAccess::NotFound);
  EXPECT_EQ(testWriteAccess("/dev/null"), WriteAccess::Allowed);
}

TEST(DeleteFile, RemovesTheFileAndSaysWhenItCannot) {
  TempDir dir;
  std::string path = dir.write("gone.txt", "x");
  EXPECT_TRUE(deleteFile(path.c_str()));
  EXPECT_EQ(pathKind(path.c_str()), PathKind::Missing);
  // The second call finds nothing to remove, and that counts as a failure, not as a success
  // already reached.
  EXPECT_FALSE(deleteFile(path.c_str()));
}

TEST(PathKinds, OnlyRegularFilesCountAsFiles) {
  TempDir dir;
  std::string file = dir.write("f", "x");
  symlink("/dev/null", (dir / "null-link").c_str());
  symlink("f", (dir / "file-link").c_str());
  // A link is judged by what it points at, but one that points at nothing is Other, not Missing:
  // the name itself is taken.
  symlink("nothing", (dir / "dangling").c_str());
  mkfifo((dir / "fifo").c_str(), 0600);
  struct Case {
    std::string path;
    PathKind kind;
  } cases[] = {
      {file, PathKind::RegularFile},        {dir / "file-link", PathKind::RegularFile},
      {dir / "missing", PathKind::Missing}, {"/dev/null", PathKind::Other},
      {dir / "null-link", PathKind::Other}, {dir / "fifo", PathKind::Other},
      {dir.path(), PathKind::Directory},    {dir / "dangling", PathKind::Other},
  };
  for (const Case& c : cases) EXPECT_EQ(pathKind(c.path.c_str()), c.kind) << c.path;
}

TEST(DeviceNames, AnyCaseWithOrWithoutColon) {
  for (const char* name :
       {"PRN", "prn", "Lpt1", "LPT2:", "lpt3", "CON", "nul:", "AUX", "COM1", "com2", "PDF", "pdf:"})
    EXPECT_TRUE(isDeviceName(name)) << name;
  // Near misses: a device name with an extension is a file name, the numbers stop at LPT3 and
  // COM2, and a colon alone names nothing.
  for (const char* name : {"PRN.TXT", "LPT4", "COM3", "", ":", "prn/", "/dev/null", "NULL", "out.pdf"})
    EXPECT_FALSE(isDeviceName(name)) << name;
  EXPECT_TRUE(isPdfDevice("Pdf:"));
  EXPECT_FALSE(isPdfDevice("PRN"));
}

TEST(DateTime, SourceDateEpochStandsForNowInUniversalTime) {
  // 1700000000 is 19675 days and 80000 seconds after the start of 1970, and 80000 seconds are
  // 22:13:20. The expected fields are in universal time, so the test does not depend on the local
  // time zone.
  setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
  EXPECT_EQ(sourceDateEpoch(), 1700000000);
  DateTime t = systemDateTime();
  EXPECT_EQ((std::vector<int>{t.year, t.month, t.day, t.hour, t.minute, t.second}),
            (std::vector<int>{2023, 11, 14, 22, 13, 20}));
  EXPECT_EQ(sourceDateEpochOutOfRange(), std::nullopt);
  // Text that is no plain number from 0 is ignored by both functions; only a number too large to
  // date is reported by sourceDateEpochOutOfRange.
  for (const char* unusable : {"", "soon", "-5", "12x"}) {
    setenv("SOURCE_DATE_EPOCH", unusable, 1);
    EXPECT_EQ(sourceDateEpoch(), std::nullopt) << unusable;
    EXPECT_EQ(sourceDateEpochOutOfRange(), std::nullopt) << unusable;
  }
  // The last second of the year 9999 is the last dated one; a number past it stands for nothing.
  setenv("SOURCE_DATE_EPOCH", "253402300799", 1);
  t = systemDateTime();
  EXPECT_EQ((std::vector<int>{t.year, t.month, t.day, t.hour, t.minute, t.second}),
            (std::vector<int>{9999, 12, 31, 23, 59, 59}));
  EXPECT_EQ(sourceDateEpochOutOfRange(), std::nullopt);
  // The first value is one second past the last dated one, and the last does not fit in 64 bits.
  // The text comes back as it was set, so even a number that no integer type here can hold can be
  // shown to the user.
  for (const char* undated : {"253402300800", "67768036191676799", "99999999999999999999"}) {
    setenv("SOURCE_DATE_EPOCH", undated, 1);
    EXPECT_EQ(sourceDateEpoch(), std::nullopt) << undated;
    EXPECT_EQ(sourceDateEpochOutOfRange(), undated);
  }
  // Later tests need the real clock again. The checks above are EXPECTs, which do not leave the
  // test when they fail, so this line is still reached.
  unsetenv("SOURCE_DATE_EPOCH");
  EXPECT_EQ(sourceDateEpoch(), std::nullopt);
  EXPECT_EQ(sourceDateEpochOutOfRange(), std::nullopt);
}

TEST(Console, ReadsLinesOfAtMost126CharactersUntilTheEnd) {
  TempDir dir;
  // Covers a line that is too long, one ending in CR LF, an empty one and a last one without a
  // line end. Of the 200 characters 126 are kept and the other 74 dropped with their line end,
  // since the next call must give "short". An empty line is "", which differs from the nullopt at
  // the end of input.
  std::string input = dir.write("in", std::string(200, 'x') + "\nshort\r\n\nlast");
  ASSERT_NE(std::freopen(input.c_str(), "r", stdin), nullptr);
  EXPECT_EQ(consoleReadLine(), std::string(126, 'x'));
  EXPECT_EQ(consoleReadLine(), "short");
  EXPECT_EQ(consoleReadLine(), "");
  EXPECT_EQ(consoleReadLine(), "last");
  EXPECT_EQ(consoleReadLine(), std::nullopt);
}

TEST(Output, AFileIsCreatedOrReplacedByteForByte) {
  TempDir dir;
  // The old contents are longer than the seven bytes written, so a file overwritten in place
  // without being cut would show their tail.
  std::string path = dir.write("out.prn", "old contents that are longer");
  std::string error;
  auto out = Output::open(path.c_str(), error);
  ASSERT_TRUE(out) << error;
  // The length is given because the bytes include a zero, at which a plain C string would end.
  // Line ends, 0x1A and the form feed must pass through untranslated.
  out->write({"a\r\nb\x1a\x00\x0c", 7});
  EXPECT_TRUE(out->close(error)) << error;
  EXPECT_EQ(readFile(path), std::string("a\r\nb\x1a\x00\x0c", 7));
}

// Many blocks' worth, written in uneven pieces, arrive in order and whole: into a file, into
// /dev/null, and through a FIFO read as it comes.
TEST(Output, BytesOfManyBlocksArriveInOrder) {
  std::string bytes;
  // The product wraps at 32 bits and gives a different number for each i, so a block lost,
  // repeated or out of place shows in the comparison. The 17 bytes over 3 MiB make the total
  // overrun a round number of blocks.
  for (std::uint32_t i = 0; bytes.size() < (3u << 20) + 17; ++i)
    bytes += std::to_string(i * 2654435761u) + ",";
  auto writeInPieces = [&](Output& out) {
    // The pieces go 1, 8, 57, 400, 2801 and so on, wrapping to stay between 1 and 300007. The + 1
    // keeps a piece from becoming 0, which would never end the loop. "at" moves by the old piece
    // before the next is computed, and substr cuts the last one short. A failed ASSERT leaves only
    // this lambda.
    for (std::size_t at = 0, piece = 1; at < bytes.size(); at += piece, piece = piece * 7 % 300007 + 1)
      ASSERT_TRUE(out.write(std::string_view(bytes).substr(at, piece)));
  };
  TempDir dir;
  std::string error;
  auto file = Output::open((dir / "out.prn").c_str(), error);
  ASSERT_TRUE(file) << error;
  writeInPieces(*file);
  EXPECT_TRUE(file->close(error)) << error;
  EXPECT_EQ(readFile(dir / "out.prn"), bytes);

  auto nul = Output::open("/dev/null", error);
  ASSERT_TRUE(nul) << error;
  writeInPieces(*nul);
  EXPECT_TRUE(nul->close(error)) << error;

  std::string fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string got;
  // The reader has to be under way before the output is opened, as a FIFO cannot be opened for
  // writing alone until someone reads it. It finishes when the output closes, and "got" may be
  // looked at only after the join.
  std::thread reader([&] { got = readFile(fifo); });
  auto piped = Output::open(fifo.c_str(), error);
  ASSERT_TRUE(piped) << error;
  writeInPieces(*piped);
  EXPECT_TRUE(piped->close(error)) << error;
  reader.join();
  EXPECT_EQ(got, bytes);
}

// A regular file is written beside the old one, which it replaces only when the output closes
// whole: until then, and after a failed write, the old file is there as it was.
TEST(Output, ARegularFileIsReplacedOnlyWhenTheOutputClosesWhole) {
  TempDir dir;
  std::string path = dir.write("out.prn", "old");
  // An unusual mode, so that finding it on the new file shows it was carried over from the old one
  // and not left to a default.
  chmod(path.c_str(), 0604);
  std::string error;
  auto out = Output::open(path.c_str(), error);
  ASSERT_TRUE(out) << error;
  out->write("new");
  EXPECT_EQ(readFile(path), "old");
  EXPECT_TRUE(out->close(error)) << error;
  EXPECT_EQ(readFile(path), "new");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);

  // Through a link the file it points at is replaced; the link stays.
  std::string link = dir / "link.prn";
  ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
  auto linked = Output::open(link.c_str(), error);
  ASSERT_TRUE(linked) << error;
  linked->write("linked");
  EXPECT_TRUE(linked->close(error)) << error;
  EXPECT_EQ(readFile(path), "linked");
  // lstat looks at the link itself; stat would follow it and report a regular file either way.
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));

  // A write that fails (here past a file-size limit) leaves the old file and nothing beside it.
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  const rlimit small{1000, saved.rlim_max};  // the hard limit kept, so that the old one comes back
  // By default this signal ends the process when a write passes the limit. Ignored, it lets the
  // write fail with "File too large" instead.
  std::signal(SIGXFSZ, SIG_IGN);
  auto cut = Output::open(path.c_str(), error);
  ASSERT_TRUE(cut) << error;
  // Set only after the open, so that the failure falls on the 5000 bytes written against a limit
  // of 1000.
  setrlimit(RLIMIT_FSIZE, &small);
  cut->write(std::string(5000, 'x'));
  // The write's own result is not checked: bytes may be held back until later, so close is where
  // the failure must show at the latest. Its answer is kept in a variable so that the limit is
  // lifted before a failing check has anything to print.
  const bool closed = cut->close(error);
  setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_FALSE(closed);
  EXPECT_EQ(error, "Error writing the output: File too large");
  EXPECT_EQ(readFile(path), "linked");
  // The two entries are out.prn and link.prn; a temporary file left behind would be a third.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);

  // A read-only file is never replaced, also not by root.
  chmod(path.c_str(), 0444);
  // Renaming a new file over an old one needs write permission on the directory only, so the old
  // file's own mode has to be looked at to refuse this.
  EXPECT_FALSE(Output::open(path.c_str(), error));
  EXPECT_EQ(error, "Cannot open " + path + ": Permission denied");
}

// A name without wildcards must follow the same rules as a pattern: a file gives its bare name, a
// directory or a missing name gives nothing.
TEST(DirectorySearch, ANameWithoutWildcardsIsLookedUpDirectly) {
  TempDir dir;
  dir.write("plain.txt", "");
  dir.makeDirectory("sub.txt");
  EXPECT_EQ(findFiles(dir / "plain.txt"), Names{"plain.txt"});
  EXPECT_EQ(findFiles(dir / "sub.txt"), Names{});
  EXPECT_EQ(findFiles(dir / "missing.txt"), Names{});
  // Letters stand for themselves: the lookup is exact, as the pattern match is.
  EXPECT_EQ(findFiles(dir / "PLAIN.TXT"), Names{});
}

TEST(RegularFiles, AFifoOrALinkIsRefusedWithoutWaiting) {
  TempDir dir;
  std::string fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string error;
  // Nobody writes to this FIFO, so an ordinary open for reading would wait for ever and hang the
  // test.
  EXPECT_EQ(openRegularFile(fifo.c_str(), error), nullptr);
  EXPECT_EQ(error, "Not a regular file");
  std::string file = dir.write("file", "bytes");
  std::string link = dir / "link";
  ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
  EXPECT_EQ(readRegularFile(file.c_str(), error), "bytes");
  // readRegularFile and replaceFile refuse a link, while openRegularFile follows one to a regular
  // file. Code that moves from one to the other changes what happens with links.
  EXPECT_EQ(readRegularFile(link.c_str(), error), std::nullopt);
  EXPECT_EQ(error, "Is a symbolic link");
  std::FILE* opened = openRegularFile(link.c_str(), error);  // reading through a link is fine
  ASSERT_NE(opened, nullptr);
  std::fclose(opened);
  const std::uint8_t bytes[] = {'n', 'e', 'w'};
  EXPECT_FALSE(replaceFile(link.c_str(), bytes, error));
  // Checks that the refused replacement did not reach through the link to the file behind it.
  EXPECT_EQ(readFile(file), "bytes");
  EXPECT_TRUE(replaceFile(file.c_str(), bytes, error)) << error;
  EXPECT_EQ(readFile(file), "new");
}

TEST(Output, FailuresToOpenAndToWriteAreReported) {
  TempDir dir;
  std::string error;
  EXPECT_FALSE(Output::open((dir / "no/such/dir/out").c_str(), error));
  EXPECT_NE(error.find("Cannot open"), std::string::npos) << error;

  // Emptied so that the message of the failed open cannot stand in for the one expected from
  // close.
  error.clear();
  // /dev/full can be opened like any device but fails each write with "No space left on device",
  // so the error can come only from writing or closing.
  auto full = Output::open("/dev/full", error);
  ASSERT_TRUE(full) << error;
  full->write("more than nothing");
  EXPECT_FALSE(full->close(error));
  EXPECT_NE(error.find("No space"), std::string::npos) << error;

  // The device name is understood by Output::open too: the bytes are discarded, and the close
  // still succeeds.
  auto nul = Output::open("nul:", error);
  ASSERT_TRUE(nul);
  nul->write("discarded");
  error.clear();
  EXPECT_TRUE(nul->close(error)) << error;
}

// A stand-in for the interpreter records how it was started.
TEST(CommandInterpreter, RunsComspecElseTheShellDirectly) {
  SavedVariables saved{"COMSPEC", "SHELL"};
  TempDir dir;
  // "/" binds tighter than "+", so dir / "ran" is joined first and its path put into the script.
  // Each start appends a line with the script's own path and its number of arguments.
  std::string script = dir.write("interp", "#!/bin/sh\necho \"$0 $#\" >> " + dir / "ran" + "\n");
  chmod(script.c_str(), 0755);
  std::string record = dir / "ran";
  setenv("COMSPEC", script.c_str(), 1);
  // With a shell that cannot be started, success on the next line can only come from COMSPEC.
  setenv("SHELL", "/nonexistent", 1);
  EXPECT_TRUE(runCommandInterpreter());
  unsetenv("COMSPEC");
  EXPECT_FALSE(runCommandInterpreter());  // the user's shell does not exist
  setenv("SHELL", script.c_str(), 1);
  EXPECT_TRUE(runCommandInterpreter());
  // Two lines, one for COMSPEC and one for SHELL; the failed start between them left none.
  EXPECT_EQ(readFile(record), script + " 0\n" + script + " 0\n");  // no arguments, no other shell between
  setenv("COMSPEC", "echo hi; touch /tmp/x", 1);  // a value that is no program starts nothing
  EXPECT_FALSE(runCommandInterpreter());
}

TEST(BackgroundThread, HoldsBackSignalsButThoseOfItsOwnFaults) {
  sigset_t inThread, afterStart;
  // With a null set pthread_sigmask changes nothing and only reports the mask. A thread inherits
  // the mask of the one that creates it, so the caller's is read after the start, to see that
  // nothing held back for the new thread stays held back here.
  std::thread thread = startBackgroundThread([&] { pthread_sigmask(SIG_BLOCK, nullptr, &inThread); });
  pthread_sigmask(SIG_BLOCK, nullptr, &afterStart);
  thread.join();
  for (int held : {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGTSTP, SIGCONT, SIGPIPE, SIGUSR1}) {
    EXPECT_TRUE(sigismember(&inThread, held)) << strsignal(held);
    EXPECT_FALSE(sigismember(&afterStart, held)) << strsignal(held);  // the caller's mask as it was
  }
  // On Linux a fault whose signal is blocked ends the process without running its handler, so
  // these have to stay open in each thread.
  for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) EXPECT_FALSE(sigismember(&inThread, fault));
}

// Runs `body` in a child whose standard output is a pipe: what it wrote, and the signal that
// ended it (0 when it exited).
std::pair<std::string, int> runInChild(void (*body)()) {
  int out[2];
  if (pipe(out) != 0) return {"no pipe", 0};
  // The body is a plain function pointer, so only lambdas without captures can be passed: what
  // they find out has to come back through the pipe.
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    body();
    // _exit skips exit handlers and leaves unflushed the stdio buffers copied from the parent,
    // whose text would otherwise appear twice.
    _exit(0);
  }
  // The parent's own copy of the write end must go, or the read below would never see the end of
  // the pipe.
  close(out[1]);
  std::string written;
  char buffer[256];
  // Read to the end before waiting: a child that filled the pipe would block while the parent
  // waited for it to exit.
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
    written.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return {written, WIFSIGNALED(status) ? WTERMSIG(status) : 0};
}

// Writes straight to the descriptor, unbuffered, so that the text is in the pipe even when a
// signal ends the child on the next line.
void say(const char* text) {
  [[maybe_unused]] ssize_t n = write(STDOUT_FILENO, text, std::strlen(text));
}

TEST(Signals, StopSignalsAreNotedAndWakeAWaitAndFatalOnesGiveTheTerminalBack) {
  struct Case {
    const char* name;
    void (*body)();
    std::string written;
    int endedBy;
  };
  const Case cases[] = {
      {"the first stop signal is noted and wakes a poll; a second ends the program, reset first",
       [] {
         catchStopSignals();
         guardTerminal("reset");
         pollfd wake{stopSignalDescriptor(), POLLIN, 0};
         // A timeout of 0 only looks: nothing has come yet, so the descriptor must not be
         // readable.
         if (poll(&wake, 1, 0) == 0) say("quiet ");
         raise(SIGTERM);
         // raise returns after the handler has run, so the note is there already and the poll
         // without a timeout returns at once.
         if (stopSignalArrived() == SIGTERM && poll(&wake, 1, -1) == 1) say("noted ");
         // A different signal from the first still counts as the second one: it puts the terminal
         // back and ends the child, so "went on" must not appear.
         raise(SIGHUP);
         say("went on");
       },
       "quiet noted reset", SIGHUP},
      {"caught again, a noted signal is forgotten and the next one is a first one",
       [] {
         catchStopSignals();
         raise(SIGINT);
         // The second call has to clear the note and empty the descriptor as well. It also makes
         // the SIGTERM below a first signal, which is noted and lets the child exit with 0.
         catchStopSignals();
         pollfd wake{stopSignalDescriptor(), POLLIN, 0};
         if (stopSignalArrived() == 0 && poll(&wake, 1, 0) == 0) say("forgotten ");
         raise(SIGTERM);
         if (stopSignalArrived() == SIGTERM && poll(&wake, 1, 0) == 1) say("noted");
       },
       "forgotten noted", 0},
      {"a fatal signal gives the guarded terminal back",
       [] {
         guardTerminal("reset");
         raise(SIGUSR1);
       },
       "reset", SIGUSR1},
      {"once the terminal is released, a fatal signal acts as by default",
       [] {
         guardTerminal("reset");
         // Nothing may be written after this, hence the empty text expected, but the signal still
         // ends the child.
         releaseTerminal();
         raise(SIGUSR2);
       },
       "", SIGUSR2},
      {"released stop signals end the program at once",
       [] {
         catchStopSignals();
         releaseStopSignals();
         raise(SIGINT);
         say("went on");
       },
       "", SIGINT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto [written, endedBy] = runInChild(c.body);
    EXPECT_EQ(written, c.written);
    EXPECT_EQ(endedBy, c.endedBy) << strsignal(endedBy);
  }
}

// catchStopSignals called again and again while stop signals come, one at a time, from another
// thread: after every call the note and the wake-up descriptor agree, whether the signal came
// before, during or after the call.
TEST(Signals, ACallToCatchThemAgainLeavesTheNoteAndTheDescriptorAgreeing) {
  auto [written, endedBy] = runInChild([] {
    constexpr int Signals = 10000;
    int go[2];
    if (pipe(go) != 0) return say("no pipe");
    catchStopSignals();
    std::atomic<int> sent = 0;
    const pthread_t caller = pthread_self();
    // Sends one signal for each byte it reads. As a background thread it holds back stop signals
    // itself, and pthread_kill aims at the calling thread, so the handler interrupts
    // catchStopSignals there. "sent" goes up only after the signal is sent.
    std::thread sender = startBackgroundThread([&] {
      for (char ignored; sent < Signals && read(go[0], &ignored, 1) == 1; ++sent)
        pthread_kill(caller, SIGTERM);
    });
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    int disagreements = 0;
    auto catchAndLook = [&] {
      catchStopSignals();
      // Held back while the two are compared: a signal landing between the poll and the look at
      // the note would count as a disagreement that is none.
      pthread_sigmask(SIG_BLOCK, &term, nullptr);
      pollfd wake{stopSignalDescriptor(), POLLIN, 0};
      disagreements += (poll(&wake, 1, 0) == 1) != (stopSignalArrived() != 0);
      pthread_sigmask(SIG_UNBLOCK, &term, nullptr);
    };
    // In round 0 the calls repeat until "sent" is 1, so the signal may land at any point of one.
    // The next byte goes out only after the calls that forget this signal, since a second one
    // still unforgotten would end the child.
    for (int i = 0; i < Signals; ++i) {
      [[maybe_unused]] ssize_t n = write(go[1], "x", 1);
      while (sent <= i) catchAndLook();
      catchAndLook();  // the signal is taken by now; this call forgets it
      catchAndLook();
    }
    sender.join();
    say(("disagreements: " + std::to_string(disagreements)).c_str());
  });
  EXPECT_EQ(written, "disagreements: 0");
  EXPECT_EQ(endedBy, 0) << strsignal(endedBy);
}

// Out of descriptors, an output that may stall (here a pipe that nobody reads) gets no way to wake
// its writer's wait when the run gives it up: it fails at once, with the reason, rather than write
// through a wait that might never end.
TEST(Output, AnOutputThatMayStallFailsWhenItsWriterCannotBeWoken) {
  auto [written, endedBy] = runInChild([] {
    int stalled[2];
    if (pipe(stalled) != 0) return say("no pipe");
    // Opening the pipe's write end by this path gives the output a descriptor of its own. The read
    // end stays open, so writes do not fail for want of a reader.
    const std::string name = "/proc/self/fd/" + std::to_string(stalled[1]);
    std::string error;
    // The undefined behaviour sanitizer checks the type of an object with descriptors of its own
    // the first time: an output used while there are descriptors to spare saves it that later.
    auto first = Output::open(name.c_str(), error);
    if (!first || !first->write("x") || !first->close(error)) return say("no first output");
    first.reset();
    // dup gives the lowest free number, and closing it frees it again. The limit is one more than
    // the highest number allowed: if 5 is free, a limit of 6 lets the output open as 5 and refuses
    // whatever it needs next. The first output must be gone by now, or its descriptors would be
    // counted as taken.
    const int lowest = dup(STDOUT_FILENO);
    close(lowest);
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(lowest) + 1;  // the output's own descriptor, and no more
    setrlimit(RLIMIT_NOFILE, &limit);
    auto output = Output::open(name.c_str(), error);
    if (!output) return say(error.c_str());
    // The write itself must refuse, before anything is handed to the pipe, and the close then
    // gives the reason. The lowered limit ends with the child.
    say(output->write("a line\n") ? "written; " : "refused; ");
    say(output->close(error) ? "closed" : error.c_str());
  });
  EXPECT_EQ(written, "refused; Error writing the output: Too many open files");
  EXPECT_EQ(endedBy, 0);
}

TEST(Memory, ABlockComesInFullOrNotAtAll) {
  MemoryBlock block = allocateBlock(199998);
  ASSERT_TRUE(block);
  // Writes at the highest index of the size asked for, to show that the whole block is there.
  block[199997] = 1;
  // No machine has this much memory; the refusal must come as an empty block, not as an exception.
  EXPECT_FALSE(allocateBlock(SIZE_MAX / 2));
}

TEST(Directories, MissingOnesAreCreatedWithTheModeGiven) {
  TempDir dir;
  // The mode is for the directories made on the way as well, not just the last one, as the loop
  // below checks.
  EXPECT_TRUE(createDirectories(dir / "a/b/c", 0700));
  struct stat st {};
  for (const char* made : {"a", "a/b", "a/b/c"}) {
    ASSERT_EQ(stat((dir / made).c_str(), &st), 0) << made;
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u) << made;
  }
  // Given a mode that differs from the 0700 asked for next, so that a call that set the mode of
  // existing directories again would show.
  chmod((dir / "a").c_str(), 0755);
  EXPECT_TRUE(createDirectories(dir / "a/b", 0700));  // there already: left as it is
  ASSERT_EQ(stat((dir / "a").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  dir.write("file", "");
  // A name that exists but is no directory is a failure, both as the goal itself and on the way to
  // it.
  EXPECT_FALSE(createDirectories(dir / "file", 0700));
  EXPECT_FALSE(createDirectories(dir / "file/below", 0700));
}

TEST(Directories, HomeIsHomeElseTheUserDatabases) {
  // Copied into a string at once, since the pointer from getenv may no longer hold after setenv.
  std::string saved = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
  setenv("HOME", "/somewhere/home", 1);
  EXPECT_EQ(homeDirectory(), "/somewhere/home");
  unsetenv("HOME");
  // Without HOME the answer depends on who runs the test, so only its presence is checked.
  EXPECT_FALSE(homeDirectory().empty());
  setenv("HOME", saved.c_str(), 1);
}

TEST(ProgramDirectory, IsTheExecutablesDirectoryEndingInSlash) {
  std::string dir = executableDirectory();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '/');
  // canonical resolves links, so the directory returned must be the real one. Adding "" gives the
  // path a final slash, which matters because paths with and without one compare unequal.
  EXPECT_EQ(std::filesystem::path(dir), std::filesystem::canonical(VELLIP_BINARY).parent_path() / "");
}

}  // namespace
}  // namespace vellip
