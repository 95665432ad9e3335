// The writer thread of an output.
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/block_writer.h"
#include "platform/posix_files.h"
#include "platform/signals.h"

namespace vellip {
namespace {

// How long a write waits for a free block before it asks whether the run is stopping, or looks at
// the clock again once it is.
constexpr auto StallLook = std::chrono::milliseconds(20);

// Into a regular file that is forced to the disk at the end, the disk is asked to take the bytes
// every few megabytes, so that the fsync finds little left to write.
constexpr long long SyncAheadBytes = 4 << 20;

bool isNullDevice(const struct stat& st) {
  return S_ISCHR(st.st_mode) && st.st_rdev == makedev(1, 3);
}

// Whether writes to the descriptor may wait for as long as someone else likes: a FIFO, a pipe, a
// socket, a terminal or a device other than /dev/null. A regular file always takes its bytes.
bool mayStall(const struct stat& st) {
  return S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || (S_ISCHR(st.st_mode) && !isNullDevice(st));
}

struct stat statusOf(int fd) {
  struct stat st {};
  fstat(fd, &st);
  return st;
}

std::chrono::nanoseconds stallGrace() {
  const char* text = std::getenv("VELLIP_TEST_STALL_GRACE");
  char* end = nullptr;
  const double seconds = text != nullptr ? std::strtod(text, &end) : -1;
  if (end == text || seconds < 0) return BlockWriter::StallGrace;
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
}

}  // namespace

BlockWriter::BlockWriter(int fd, bool forcedToDisk, Clock clock)
    : fd_(fd),
      wakeFd_(-1),
      direct_(isNullDevice(statusOf(fd))),
      mayStall_(mayStall(statusOf(fd))),
      forcedToDisk_(forcedToDisk),
      clock_(std::move(clock)),
      stallGrace_(stallGrace()) {
  if (direct_) return;
  // Without a way to wake the thread's wait for an output that may stall, giving it up could never
  // end that wait: such an output fails at once (out of descriptors, say).
  if (mayStall_ && (wakeFd_ = eventfd(0, EFD_CLOEXEC)) < 0) {
    failed_ = true;
    error_ = errno;
    return;
  }
  // Small blocks for an output that may stall, so that a stop loses little; large ones for files.
  blockSize_ = mayStall_ ? std::size_t{1} << 16 : std::size_t{1} << 18;
  for (Block& block : blocks_) block.bytes.reset(new char[blockSize_]);
  thread_ = startBackgroundThread([this] { run(); });
}

BlockWriter::~BlockWriter() {
  if (thread_.joinable()) giveUp();
  if (thread_.joinable()) thread_.join();
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

bool BlockWriter::write(std::string_view bytes) {
  if (direct_) {
    failed_ = failed_ || !writeAll(fd_, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    if (failed_ && error_ == 0) error_ = errno;
    return !failed_;
  }
  while (!bytes.empty()) {
    if (failed_) return false;
    Block& block = blocks_[filling_];
    std::size_t part = std::min(bytes.size(), blockSize_ - block.size);
    std::memcpy(block.bytes.get() + block.size, bytes.data(), part);
    block.size += part;
    bytes.remove_prefix(part);
    if (block.size == blockSize_) handOver();
  }
  return !failed_;
}

// The full block goes to the thread, and the caller waits for the next one to be free.
void BlockWriter::handOver() {
  std::unique_lock lock(mutex_);
  ++pending_;
  filling_ = (filling_ + 1) % Blocks;
  changed_.notify_all();
  waitFor(lock, [this] { return pending_ < Blocks; });
}

// Waits until `done`, or until a write fails. A wait for an output that may stall asks now and
// then whether the run is stopping; once it is, an output that takes nothing for StallGrace is
// given up.
template <class Done>
void BlockWriter::waitFor(std::unique_lock<std::mutex>& lock, Done done) {
  long long seen = taken_;
  SteadyTime since = clock_();
  while (!done() && !failed_) {
    if (changed_.wait_for(lock, StallLook) != std::cv_status::timeout || done() || !mayStall_) continue;
    if (!stopping_) {
      lock.unlock();
      stopping_ = askStopping_ && askStopping_();
      lock.lock();
      seen = taken_;
      since = clock_();
    } else if (taken_ != seen) {
      seen = taken_;
      since = clock_();
    } else if (clock_() - since >= stallGrace_) {
      lock.unlock();
      giveUp();
      lock.lock();
    }
  }
}

// The bytes in flight are lost: the thread stops waiting for the output and ends.
void BlockWriter::giveUp() {
  {
    std::lock_guard lock(mutex_);
    givenUp_ = true;
    failed_ = true;
    closing_ = true;
    changed_.notify_all();
  }
  std::uint64_t one = 1;
  if (wakeFd_ >= 0) (void)!::write(wakeFd_, &one, sizeof one);
}

bool BlockWriter::finish() {
  if (!thread_.joinable()) {
    errno = error_;
    return !failed_;
  }
  {
    std::unique_lock lock(mutex_);
    if (!failed_ && blocks_[filling_].size > 0) {
      ++pending_;
      filling_ = (filling_ + 1) % Blocks;
    }
    closing_ = true;
    changed_.notify_all();
    waitFor(lock, [this] { return pending_ == 0; });
  }
  thread_.join();
  if (failed_) {
    errno = error_;
    return false;
  }
  if (forcedToDisk_ && fsync(fd_) != 0) {
    failed_ = true;
    return false;
  }
  return true;
}

void BlockWriter::run() {
  int next = 0;
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return pending_ > 0 || closing_; });
    if (givenUp_ || (pending_ == 0 && closing_)) return;
    Block& block = blocks_[next];
    lock.unlock();
    bool sent = failed_ || send(block);
    int sendErrno = errno;
    lock.lock();
    if (!sent && !failed_) {
      failed_ = true;
      error_ = sendErrno;
    }
    block.size = 0;
    next = (next + 1) % Blocks;
    --pending_;
    changed_.notify_all();
  }
}

bool BlockWriter::send(const Block& block) {
  if (mayStall_) return sendAsItDrains(block.bytes.get(), block.size);
  if (!writeAll(fd_, {reinterpret_cast<const std::uint8_t*>(block.bytes.get()), block.size})) return false;
  written_ += static_cast<long long>(block.size);
  if (forcedToDisk_ && written_ - synced_ >= SyncAheadBytes) {
    sync_file_range(fd_, synced_, written_ - synced_, SYNC_FILE_RANGE_WRITE);
    synced_ = written_;
  }
  return true;
}

// To an output that may stall, the bytes go in pieces that it has room for, so that the wait for
// room can end when the run gives up.
bool BlockWriter::sendAsItDrains(const char* bytes, std::size_t size) {
  while (size > 0) {
    pollfd waits[2] = {{fd_, POLLOUT, 0}, {wakeFd_, POLLIN, 0}};
    if (poll(waits, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (waits[1].revents != 0) {
      errno = ECANCELED;
      return false;
    }
    ssize_t n = ::write(fd_, bytes, std::min<std::size_t>(size, PIPE_BUF));
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
    taken_ += n;
  }
  return true;
}

}  // namespace vellip
