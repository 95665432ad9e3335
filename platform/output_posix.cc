// Outputs on POSIX: regular files replaced whole, devices and FIFOs.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/block_writer.h"
#include "platform/files.h"
#include "platform/output.h"
#include "platform/posix_files.h"

namespace vellip {
namespace {

// The DOS device name without its optional colon, in capitals; empty when it is not one.
std::string deviceName(std::string_view name) {
  if (!name.empty() && name.back() == ':') name.remove_suffix(1);
  std::string upper = upperCase(name);
  static constexpr const char* Devices[] = {"PRN", "LPT1", "LPT2", "LPT3", "PDF",
                                            "CON", "NUL",  "AUX",  "COM1", "COM2"};
  for (const char* d : Devices) {
    if (upper == d) return upper;
  }
  return {};
}

// The file a device other than the printer stands for.
const char* deviceFile(const std::string& device) {
  if (device == "CON") return "/dev/tty";
  if (device == "NUL") return "/dev/null";
  if (device == "COM2") return "/dev/ttyS1";
  return "/dev/ttyS0";  // AUX, COM1
}

bool isFifo(const char* path) {
  struct stat st {};
  return stat(path, &st) == 0 && S_ISFIFO(st.st_mode);
}

// Opens a path for writing as "wb" does. The open of a FIFO that nobody reads yet does not block
// when there is a waiter: it is tried again for as long as the waiter answers true.
int openForWriting(const char* path, const Output::WaitForReader& waitForReader) {
  const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
  if (!waitForReader) return ::open(path, flags, 0666);
  for (;;) {
    int fd = ::open(path, flags | O_NONBLOCK, 0666);
    if (fd >= 0) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);  // the writes may wait for the reader
      return fd;
    }
    if (errno != ENXIO || !isFifo(path)) return -1;
    if (!waitForReader()) {
      errno = ENXIO;
      return -1;
    }
  }
}

// The regular file an output path stands for, its link followed, so that a link keeps pointing
// at the file; empty when the path names something else (a FIFO, a device, a dangling link).
std::string regularTarget(const char* name) {
  PathKind kind = pathKind(name);
  if (kind == PathKind::Missing) return name;
  if (kind != PathKind::RegularFile) return {};
  struct stat st {};
  if (lstat(name, &st) != 0 || !S_ISLNK(st.st_mode)) return name;
  char* resolved = realpath(name, nullptr);
  std::string target = resolved != nullptr ? resolved : name;
  std::free(resolved);
  return target;
}

}  // namespace

bool isDeviceName(std::string_view name) {
  return !deviceName(name).empty();
}

bool isPrinterName(std::string_view name) {
  std::string device = deviceName(name);
  return device == "PRN" || device.starts_with("LPT") || device == "PDF";
}

bool isPdfDevice(std::string_view name) {
  return deviceName(name) == "PDF";
}

std::unique_ptr<Output> Output::open(const char* name, std::string& error,
                                     const WaitForReader& waitForReader) {
  std::string device = deviceName(name);
  std::string target, newFile;
  int fd = -1;
  // A path of one of the program's own descriptors is written through it: the file behind it
  // (a shell's ">> log") is never replaced.
  if (std::optional<int> descriptor = device.empty() ? descriptorNamed(name) : std::nullopt) {
    // Only one the program was given: those it opens itself are closed on exec.
    int flags = fcntl(*descriptor, F_GETFD);
    if (flags < 0 || (flags & FD_CLOEXEC) != 0 || closedAtStart(*descriptor)) {
      error = std::string("Cannot write to ") + name + ": " + std::strerror(EBADF);
      return nullptr;
    }
    return throughDescriptor(*descriptor, name, error);
  }
  if (isPrinterName(device)) {
    error = std::string("The printer ") + name + " is reached through the spooler.";
    return nullptr;
  }
  if (target = device.empty() ? regularTarget(name) : std::string(); !target.empty()) {
    fd = testWriteAccess(target.c_str()) == WriteAccess::Denied ? (errno = EACCES, -1)
                                                                : createBeside(target, newFile);
    if (fd < 0) {
      error = std::string("Cannot open ") + name + ": " + std::strerror(errno);
      return nullptr;
    }
  } else {
    const char* path = device.empty() ? name : deviceFile(device);
    fd = openForWriting(path, waitForReader);
    if (fd < 0) {
      int openErrno = errno;
      bool unread = openErrno == ENXIO && isFifo(path);
      error = unread ? std::string("Nobody reads ") + name + "; nothing was sent."
                     : std::string("Cannot open ") + name + ": " + std::strerror(openErrno);
      return nullptr;
    }
  }
  return std::unique_ptr<Output>(new Output(fd, target, newFile));
}

// Writes through a copy of one of the program's descriptors, which stays open as it was.
std::unique_ptr<Output> Output::throughDescriptor(int descriptor, const std::string& what,
                                                  std::string& error) {
  if (descriptor == STDOUT_FILENO) std::fflush(stdout);
  int fd = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    error = "Cannot write to " + what + ": " + std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<Output>(new Output(fd, {}, {}));
}

Output::Output(int fd, std::string target, std::string newFile)
    : writer_(std::make_unique<BlockWriter>(fd, !newFile.empty())),
      fd_(fd),
      target_(std::move(target)),
      newFile_(std::move(newFile)) {}

void Output::whileStalled(std::function<bool()> stopping) {
  if (writer_) writer_->whileStalled(std::move(stopping));
}

bool Output::givenUp() const {
  return writer_ ? writer_->givenUp() : givenUp_;
}

bool Output::write(std::string_view bytes) {
  return writer_->write(bytes);
}

std::unique_ptr<Output> Output::standardOutput(std::string& error) {
  if (closedAtStart(STDOUT_FILENO)) {  // as a write to a closed descriptor fails
    error = std::string("Error writing the output: ") + std::strerror(EBADF);
    return nullptr;
  }
  return throughDescriptor(STDOUT_FILENO, "standard output", error);
}

bool Output::close(std::string& error) {
  if (fd_ < 0) return true;
  bool written = writer_->finish();
  int writeErrno = errno;
  givenUp_ = writer_->givenUp();
  writer_.reset();
  bool closed = ::close(fd_) == 0;
  if (written && !closed) writeErrno = errno;
  fd_ = -1;
  readerGone_ = (!written || !closed) && writeErrno == EPIPE;
  if ((!written || !closed) && !givenUp_)
    error = std::string("Error writing the output: ") + std::strerror(writeErrno);
  return finish(written && closed, error);
}

// The new file replaces the old one when it holds every byte; otherwise it goes and the old one
// stays.
bool Output::finish(bool written, std::string& error) {
  if (newFile_.empty()) return written;
  std::string newFile = std::exchange(newFile_, {});
  if (written && rename(newFile.c_str(), target_.c_str()) == 0) {
    syncDirectoryOf(target_);
    return true;
  }
  if (written) error = std::string("Cannot replace ") + target_ + ": " + std::strerror(errno);
  unlink(newFile.c_str());
  return false;
}

// An output dropped without its close (the run ended on the way): what it still held is lost, a
// regular file is left as it was.
Output::~Output() {
  if (fd_ < 0) return;
  writer_.reset();
  ::close(fd_);
  if (!newFile_.empty()) unlink(newFile_.c_str());
}

}  // namespace vellip
