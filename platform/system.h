// The operating-system services the program relies on besides plain file input and output:
// directory search, dates and times, the write-access test, deletion, the console before the
// screen starts, output by name with the DOS device names, and the print run's memory block.
// Implemented once for POSIX; logic files reach the system only through this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/byte_sink.h"

namespace vellip {

class BlockWriter;

// The names of the regular files in the pattern's directory that match its last component
// ("*" and "?" are the wildcards, "?" one UTF-8 character), hidden files included, never a
// directory, in sorted order.
// The directory is everything up to the pattern's last '/', or the current directory.
std::vector<std::string> findFiles(std::string_view pattern);

// The current directory, without a trailing '/' (except for the root itself).
std::string currentDirectory();

// The directory of the running program, ending in '/'; the current directory when the system
// cannot tell.
std::string executableDirectory();

// The user's home directory: HOME when it is set, else the one the user database names; empty
// when neither tells.
std::string homeDirectory();

// Creates the directory and every missing directory above it, each with the mode given (less
// the umask); false when one cannot be created. A directory that exists is left as it is.
bool createDirectories(const std::string& path, unsigned mode);

// Whether the stream is a terminal.
bool isTerminal(std::FILE* stream);
// The columns of the terminal the stream writes to, as it is now; 0 when it is none.
int terminalColumns(std::FILE* stream);

struct DateTime {
  int year;  // four digits
  int month, day, hour, minute, second;
};

// The times given in seconds that are dated: from 1970 to the end of the year 9999 in universal
// time, whose dates the calendar's functions give with a year of four digits.
inline constexpr std::int64_t LatestDatedTime = 253402300799;  // 9999-12-31 23:59:59 UTC
constexpr bool isDatedTime(std::int64_t seconds) {
  return seconds >= 0 && seconds <= LatestDatedTime;
}

// The system's date and time, local time; with SOURCE_DATE_EPOCH set, that time instead (in
// universal time, so that the same input gives the same bytes anywhere).
DateTime systemDateTime();
// A dated time (seconds since 1970) as local date and time.
DateTime localDateTime(std::int64_t seconds);
// SOURCE_DATE_EPOCH, the seconds since 1970 that stand for now in reproducible output, when it is
// set to a number that is a dated time.
std::optional<std::int64_t> sourceDateEpoch();
// SOURCE_DATE_EPOCH when it is set to a number that is no dated time, which stands for nothing.
std::optional<std::string> sourceDateEpochOutOfRange();

// The paper of the user's locale (LC_PAPER), in millimetres; A4 when the locale does not say.
struct PaperMillimetres {
  int width, height;
};
PaperMillimetres localePaper();

// A paper upright, in points.
struct PaperPoints {
  double width, height;
};
// The paper of a name libpaper knows (a4, letter, legal, ...), in any case.
std::optional<PaperPoints> namedPaper(const std::string& name);
// The paper for documents the user did not choose one for: PAPERSIZE, else the system's paper
// (/etc/papersize, or the file PAPERCONF names), both through libpaper; else the locale's.
PaperPoints defaultPaper();

// A print server's filter: the job's options as the spooler hands them over ("a=1 b='x y'"), each
// name with its value, parsed by the spooler's own rules, in its order.
using JobOptions = std::vector<std::pair<std::string, std::string>>;
JobOptions parseJobOptions(const std::string& text);
// The paper a job asks for: the page size its queue's PPD (a path; empty without one) has for it
// (the PPD's default, or what the job's media or PageSize chose), else the size that media or
// PageSize names; nothing when neither tells.
std::optional<PaperPoints> jobPaper(const std::string& ppd, const JobOptions& options);

// The last-write date and time of an open file, local time; nothing when it cannot be read.
std::optional<DateTime> fileWriteTime(std::FILE* file);
// The size of the open file when it is a regular file; nothing for a pipe, a terminal, a device.
std::optional<std::int64_t> regularFileSize(std::FILE* file);

enum class WriteAccess { Allowed, NotFound, Denied };

// Whether the path exists and may be written. A file without any write permission bit is
// read-only for every user, root included, as the DOS read-only attribute was.
WriteAccess testWriteAccess(const char* path);

// Removes a file; false when it could not be removed.
bool deleteFile(const char* path);

enum class PathKind { Missing, RegularFile, Directory, Other };

// What a path names, following symbolic links: nothing, a regular file, a directory, or something
// else (a device, a FIFO) that the program may open but never creates, empties or deletes.
PathKind pathKind(const char* path);

// Whether two paths name the same file (the same device and inode, links followed); false when
// either does not exist.
bool sameFile(const char* a, const char* b);

// A regular file by its device and inode.
struct FileId {
  std::uint64_t device, inode;
  bool operator==(const FileId&) const = default;
};
// The regular file at the path (links followed), or the one a descriptor of the program is open
// on; nothing for anything else (a pipe, a terminal, a device) or when there is none.
std::optional<FileId> regularFileOf(const char* path);
std::optional<FileId> regularFileOf(int descriptor);

// The descriptor a path names when it is one of the program's own: /dev/stdin, /dev/stdout,
// /dev/stderr, /dev/fd/N or /proc/self/fd/N; nothing for every other path. (An output writes only
// through one that the program was given when it started.)
std::optional<int> descriptorNamed(std::string_view path);

// Opens /dev/null on each of the standard descriptors 0 to 2 that is closed, so that no file the
// program opens later takes its place; an output through one of them (standard output, /dev/stdout)
// still fails as a write to a closed descriptor does.
void openClosedStandardDescriptors();

// The whole of a regular file, read without following a symbolic link and without opening
// anything else (a FIFO, a device, a directory): nothing, with `error` set ("Not a regular file",
// or the system's reason), otherwise. A missing file sets `error` to the system's reason too.
std::optional<std::string> readRegularFile(const char* path, std::string& error);

// Opens a regular file for binary reading; a FIFO, a device or a directory is refused without
// waiting for a writer. Nothing, with `error` set, when it cannot be read.
std::FILE* openRegularFile(const char* path, std::string& error);

// Replaces the file at the path with the bytes, whole or not at all: they are written to a new
// file in the same directory, forced to the disk, and renamed over the old one, whose permission
// bits the new one keeps. A symbolic link or anything but a regular file at the path is never
// written through or replaced. False, with `error` set, when the old file is left as it was.
bool replaceFile(const char* path, std::span<const std::uint8_t> bytes, std::string& error);

// An advisory lock (flock) on the file at the path for as long as it lives: on the file itself, or
// on its directory while there is no file yet. While another program holds it, `keepWaiting` is
// called between the tries (it paces them); once it answers false nothing is locked and givenUp()
// tells so. Once the lock holds, the path still names what it locked (a file renamed over the one
// it waited for is locked anew). Nothing is locked, and nothing waited for, when the path names a
// link or anything but a regular file.
class FileLock {
 public:
  using KeepWaiting = std::function<bool()>;
  FileLock(const char* path, const KeepWaiting& keepWaiting);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool givenUp() const { return givenUp_; }

 private:
  int fd_ = -1;
  bool givenUp_ = false;
};

// Whether a new file can be made in the path's directory, as an output replacing the file at the
// path makes one; the trial file is removed again.
bool canWriteBeside(const char* path);

// Whether the name is a DOS device name (PRN, LPT1 to LPT3, CON, NUL, AUX, COM1, COM2) or PDF, in
// any case, with or without a trailing colon.
bool isDeviceName(std::string_view name);
// Whether the name is one of the device names that reach the printer through the spooler.
bool isPrinterName(std::string_view name);
// Whether the name is the device PDF: the printer, taking a PDF document.
bool isPdfDevice(std::string_view name);

// The signals that end the program by default and can be caught, apart from the stop signals
// (SIGINT, SIGTERM, SIGHUP): the terminal is given back before they end it.
const std::vector<int>& fatalSignals();

// A write beyond the file-size limit fails with EFBIG, and one to a pipe, a FIFO or a connection
// that nobody reads any more with EPIPE, instead of killing the program. Called as it starts.
void ignoreOutputSignals();

// A thread that runs `body` with every signal held back except those a fault raises in the thread
// itself (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT): a stop signal, a resize or a
// Ctrl-Z reaches the thread that waits for the user, and its wait wakes up.
std::thread startBackgroundThread(std::function<void()> body);

// Console line output and input, used before the screen starts.
void consoleWrite(std::string_view text);
// One typed line without its line end, at most ConsoleLineLength characters (the rest of a
// longer line is dropped); nothing at the end of the input.
constexpr std::size_t ConsoleLineLength = 126;
std::optional<std::string> consoleReadLine();

// From now on the first stop signal (SIGINT from Ctrl-C, SIGTERM, SIGHUP) is only noted, and it
// makes the wake-up descriptor readable; a second one ends the program as usual (the terminal
// given back first while it is guarded). Interrupted system calls are restarted.
void catchStopSignals();
// Ends the program as SIGPIPE ends a program by default: the status a pipeline's writer has when
// its reader went away.
[[noreturn]] void endByBrokenPipe();
// Whether standard output is a pipe or a FIFO that nobody reads any more.
bool standardOutputReaderGone();
// The stop signals end the program again, as they do by default.
void releaseStopSignals();
// The stop signal that has arrived since catchStopSignals, or 0.
int stopSignalArrived();
// A descriptor that turns readable, and stays so, once a stop signal has arrived: a wait for
// input polls it beside the terminal. -1 before catchStopSignals.
int stopSignalDescriptor();

// While the terminal is taken over: a fatal signal writes `resetSequence` to standard output and
// puts the terminal's modes back as they were at this call before the signal ends the program.
void guardTerminal(std::string_view resetSequence);
// Puts the terminal's modes back as they were at guardTerminal; fatal signals act as by default.
void releaseTerminal();
// The handler a screen library sets for SIGWINCH lets a write it interrupts (to a slow printer or
// a FIFO) go on instead of failing; waits for input still wake up.
void restartWritesAfterResize();

// The spooler's connection, which a queue found on it hands on to the run's job.
struct SpoolerConnection;
struct SpoolerConnectionDeleter {
  void operator()(SpoolerConnection* connection) const;
};

// A queue of the print spooler, as it describes itself.
struct PrintQueue {
  std::string name;
  bool raw = false;                  // no driver: the bytes reach the device unchanged
  std::optional<PaperPoints> paper;  // its default media, when the spooler knows its size
  // The connection it was found on, which the run's job goes on: one connection for the run.
  std::unique_ptr<SpoolerConnection, SpoolerConnectionDeleter> spooler;
};
// The spooler's destination: the one named, else LPDEST, PRINTER, the user's default, the
// spooler's. Nothing, with `error` naming the queue (as `shownName`) or the spooler, when the
// spooler does not answer, answers what libcups cannot read, or knows no such queue. A spooler
// that sends nothing is asked `stopping` now and then; once it answers true, or once the spooler
// has kept silent for 30 seconds, it is given up: nothing, with `error` empty after a stop.
std::optional<PrintQueue> findPrintQueue(const std::string& name, const std::string& shownName,
                                         std::string& error, const std::function<bool()>& stopping);
// The names of the spooler's queues, in its order (their instances left out); none when the
// spooler does not answer.
std::vector<std::string> printQueueNames();

// What a job asks of the spooler besides its document.
struct SpoolerJobRequest {
  std::string title;
  std::string format;  // the document's MIME type
  int copies = 0;      // 0: the queue's default
  std::string sides;   // one-sided, two-sided-long-edge, two-sided-short-edge; empty: the queue's
  std::vector<std::pair<std::string, std::string>> options;  // further job attributes by name
};
// The MIME types of the documents a job carries.
constexpr const char *RawFormat = "application/vnd.cups-raw", *PdfFormat = "application/pdf",
                     *PostScriptFormat = "application/postscript";

// Where a print run's bytes go: an output opened by name or descriptor, or a job on the spooler's
// queue. Either may stop taking bytes for as long as its reader likes.
class RunOutput : public ByteSink {
 public:
  // Asked now and then while a write or the close waits for an output that takes no bytes (a
  // FIFO, a pipe, a terminal, a device whose reader has stalled, or a spooler that sends and takes
  // nothing): whether the run is stopping. Once it is, an output that takes nothing for a second
  // is given up: the bytes in flight are lost, every later write fails, and the close sends
  // nothing more.
  virtual void whileStalled(std::function<bool()> stopping) = 0;
  // Whether the output was given up after a stop.
  virtual bool givenUp() const = 0;
  // Whether a write failed because the output is a pipe that nobody reads any more.
  virtual bool readerGone() const { return false; }
  // The spooler's number for the job once it has taken it whole, or 0.
  virtual int jobId() const { return 0; }
};

// A job on the spooler's queue (as findPrintQueue found it), sent on the connection the queue was
// found on as the bytes come.
// It is created once the output holds more than what a run writes before its first sheet, or when
// it closes: an output dropped before then leaves no job, and one dropped later has its job
// cancelled. Its close finishes the job: false, with `error` in the spooler's own words, when the
// spooler did not take it. The spooler that keeps silent for 30 seconds is given up with an error;
// one given up after a stop has the job cancelled (a document cut short, which it never prints),
// and closes false with `error` left empty.
std::unique_ptr<RunOutput> openSpoolerJob(PrintQueue queue, const SpoolerJobRequest& request);

// An output opened by name for binary writing. Device names reach their devices: CON the
// terminal, NUL nowhere, AUX and COM1 /dev/ttyS0, COM2 /dev/ttyS1; the printer's names (PRN, LPT1
// to LPT3, PDF) are refused: they reach the spooler through openSpoolerJob. Every other name is a
// path; one that names a descriptor of the program's (/dev/stdout, /dev/fd/N, /proc/self/fd/N) is
// written through that descriptor. A regular file (or a new one) is written to a new file beside
// it, which replaces it, with its permission bits (and its owner and group where the process may
// give them), only when the output closes after every byte was written: a run that dies leaves the
// old file as it was. Anything else (a FIFO, a device, /dev/null) is written directly. The bytes
// are written on a thread of the output's own, a block behind the caller. An output dropped
// without its close sends nothing more and leaves a regular file as it was.
class Output final : public RunOutput {
 public:
  // Called again and again while the output is a FIFO that nobody reads yet; answers false to
  // give up waiting.
  using WaitForReader = std::function<bool()>;
  // Opens the output; on failure answers nothing and sets `error` to a message for the user.
  // Without a waiter, the open of a FIFO that nobody reads waits until a reader comes, as a
  // shell's would.
  static std::unique_ptr<Output> open(const char* name, std::string& error,
                                      const WaitForReader& waitForReader = {});
  // The program's standard output; closing it leaves the program's own descriptor open. Refused
  // when standard output was closed as the program started.
  static std::unique_ptr<Output> standardOutput(std::string& error);
  ~Output() override;
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  void whileStalled(std::function<bool()> stopping) override;
  bool givenUp() const override;
  bool readerGone() const override { return readerGone_; }
  bool write(std::string_view bytes) override;
  // Sends the rest and closes; false with `error` set when any write failed. An output given up
  // closes false with `error` left empty.
  bool close(std::string& error) override;

 private:
  static std::unique_ptr<Output> throughDescriptor(int descriptor, const std::string& what,
                                                   std::string& error);
  Output(int fd, std::string target, std::string newFile);
  bool finish(bool written, std::string& error);
  std::unique_ptr<BlockWriter> writer_;
  int fd_;
  std::string target_;   // the regular file the new one replaces at the end, or empty
  std::string newFile_;  // the new file being written beside it
  bool readerGone_ = false;
  bool givenUp_ = false;
};

// Runs the user's command interpreter interactively and waits until it ends: the program named by
// COMSPEC when it is set, else the user's SHELL, else /bin/sh. The program is started directly,
// never through another shell, in a process group of its own that has the terminal's foreground
// while it runs; an interpreter that is stopped (Ctrl-Z where it does no job control) is ended,
// and the terminal is the program's again. Answers false when no interpreter could be started.
bool runCommandInterpreter();

// One block of memory for a print run: the block in full, or nothing when it cannot be had.
struct MemoryBlockDeleter {
  void operator()(char* block) const;
};
using MemoryBlock = std::unique_ptr<char[], MemoryBlockDeleter>;
MemoryBlock allocateBlock(std::size_t size);

}  // namespace vellip
