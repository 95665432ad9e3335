// Files on POSIX: directory search, access tests, whole-file reads and replacements, and the
// advisory lock.
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <locale.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/posix_files.h"

namespace vellip {
namespace {

// DOS knows only "*" and "?" as wildcards: every other character of a pattern stands for itself.
std::string fnmatchPattern(std::string_view wildcards) {
  std::string pattern;
  for (char c : wildcards) {
    if (c == '[' || c == ']' || c == '\\') pattern += '\\';
    pattern += c;
  }
  return pattern;
}

// Names on disk are UTF-8 whatever the locale: while names are matched the character type is
// UTF-8, so that a "?" stands for one character of a name; a name that is not UTF-8 is matched
// byte by byte. (newlocale would spare the global switch, but it leaks when LOCPATH is set.)
class Utf8CharacterType {
 public:
  Utf8CharacterType() {
    const char* current = setlocale(LC_CTYPE, nullptr);
    saved_ = current == nullptr ? "C" : current;
    setlocale(LC_CTYPE, "C.UTF-8");
  }
  ~Utf8CharacterType() { setlocale(LC_CTYPE, saved_.c_str()); }
  Utf8CharacterType(const Utf8CharacterType&) = delete;
  Utf8CharacterType& operator=(const Utf8CharacterType&) = delete;

 private:
  std::string saved_;
};

}  // namespace

std::string upperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

std::vector<std::string> findFiles(std::string_view pattern) {
  std::size_t slash = pattern.rfind('/');
  std::string directory = slash == std::string_view::npos ? "." : std::string(pattern.substr(0, slash + 1));
  std::string_view namePattern = slash == std::string_view::npos ? pattern : pattern.substr(slash + 1);
  std::vector<std::string> names;
  if (namePattern.empty()) return names;
  // A name without wildcards is looked up directly, without reading the directory.
  if (namePattern.find_first_of("*?") == std::string_view::npos) {
    if (pathKind(std::string(pattern).c_str()) == PathKind::RegularFile) names.emplace_back(namePattern);
    return names;
  }
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return names;
  std::string match = fnmatchPattern(namePattern);
  const Utf8CharacterType utf8;
  while (const dirent* entry = readdir(dir)) {
    if (fnmatch(match.c_str(), entry->d_name, 0) != 0) continue;
    if (pathKind((directory + "/" + entry->d_name).c_str()) == PathKind::RegularFile)
      names.emplace_back(entry->d_name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

std::string currentDirectory() {
  std::string path(256, '\0');
  while (getcwd(path.data(), path.size()) == nullptr) {
    if (errno != ERANGE) return ".";
    path.resize(path.size() * 2);
  }
  path.resize(std::strlen(path.c_str()));
  return path;
}

std::string executableDirectory() {
  std::string path(4096, '\0');
  ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) {
    std::string here = currentDirectory();
    return here == "/" ? here : here + "/";
  }
  path.resize(static_cast<std::size_t>(length));
  return path.substr(0, path.rfind('/') + 1);
}

std::string homeDirectory() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return home;
  const passwd* user = getpwuid(getuid());
  return user != nullptr && user->pw_dir != nullptr ? user->pw_dir : "";
}

bool createDirectories(const std::string& path, unsigned mode) {
  for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    std::string directory = path.substr(0, end);
    if (!directory.empty() && mkdir(directory.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST)
      return false;
    if (end == std::string::npos) break;
  }
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<DateTime> fileWriteTime(std::FILE* file) {
  struct stat st {};
  if (fstat(fileno(file), &st) != 0) return std::nullopt;
  return localDateTime(st.st_mtime);
}

std::optional<std::int64_t> regularFileSize(std::FILE* file) {
  struct stat st {};
  if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<std::int64_t>(st.st_size);
}

WriteAccess testWriteAccess(const char* path) {
  struct stat st {};
  if (stat(path, &st) != 0)
    return errno == ENOENT || errno == ENOTDIR ? WriteAccess::NotFound : WriteAccess::Denied;
  if (S_ISREG(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return WriteAccess::Denied;
  return access(path, W_OK) == 0 ? WriteAccess::Allowed : WriteAccess::Denied;
}

bool deleteFile(const char* path) {
  return unlink(path) == 0;
}

PathKind pathKind(const char* path) {
  struct stat st {};
  if (stat(path, &st) != 0) {
    struct stat link {};
    // A dangling symbolic link is something, not nothing: it is never replaced.
    return lstat(path, &link) == 0 ? PathKind::Other : PathKind::Missing;
  }
  if (S_ISREG(st.st_mode)) return PathKind::RegularFile;
  return S_ISDIR(st.st_mode) ? PathKind::Directory : PathKind::Other;
}

bool sameFile(const char* a, const char* b) {
  struct stat first {
  }, second{};
  return stat(a, &first) == 0 && stat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

std::optional<FileId> regularFileOf(const char* path) {
  struct stat st {};
  if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

std::optional<FileId> regularFileOf(int descriptor) {
  struct stat st {};
  if (fstat(descriptor, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

std::optional<int> descriptorNamed(std::string_view path) {
  if (path == "/dev/stdin") return 0;
  if (path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  for (std::string_view folder : {"/dev/fd/", "/proc/self/fd/"}) {
    if (!path.starts_with(folder)) continue;
    std::string_view digits = path.substr(folder.size());
    int descriptor = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), descriptor);
    if (!digits.empty() && error == std::errc() && end == digits.data() + digits.size() && descriptor >= 0)
      return descriptor;
  }
  return std::nullopt;
}

namespace {
bool closedStandardDescriptors[3];  // at the start, before /dev/null took their place
}  // namespace

void openClosedStandardDescriptors() {
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    if (fcntl(descriptor, F_GETFD) >= 0 || errno != EBADF) continue;
    closedStandardDescriptors[descriptor] = true;
    // The lowest free descriptor is this one, since those below it are open by now.
    (void)::open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY);
  }
}

bool closedAtStart(int descriptor) {
  return descriptor >= 0 && descriptor <= 2 && closedStandardDescriptors[descriptor];
}

namespace {

// Opens a regular file for reading, never a symbolic link when `noLink`, and never waits for a
// FIFO's writer; -1 with `error` set otherwise.
int openRegular(const char* path, bool noLink, std::string& error) {
  int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (noLink ? O_NOFOLLOW : 0));
  if (fd < 0) {
    error = errno == ELOOP && noLink ? "Is a symbolic link" : std::strerror(errno);
    return -1;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "Not a regular file";
    ::close(fd);
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// The permission bits a new file gets: those of the file it replaces, or 0666 less the umask.
mode_t permissionsFor(const char* path) {
  struct stat st {};
  if (stat(path, &st) == 0) return st.st_mode & 07777;
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

int createBeside(const std::string& path, std::string& name) {
  std::size_t slash = path.rfind('/');
  std::string directory = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  name = directory + "." + base + ".XXXXXX";
  int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  // The old file's owner and group where the process may give them (root, or a group of the
  // user's); otherwise the new file is the user's. Before the bits, which a change of owner clears.
  struct stat old {};
  if (stat(path.c_str(), &old) == 0) (void)!fchown(fd, old.st_uid, old.st_gid);
  if (fchmod(fd, permissionsFor(path.c_str())) != 0) {
    int err = errno;
    ::close(fd);
    unlink(name.c_str());
    errno = err;
    return -1;
  }
  return fd;
}

bool writeAll(int fd, std::span<const std::uint8_t> bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

void syncDirectoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  ::close(fd);
}

std::optional<std::string> readRegularFile(const char* path, std::string& error) {
  int fd = openRegular(path, true, error);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  char block[1 << 14];
  for (;;) {
    ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = std::strerror(errno);
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.append(block, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

std::FILE* openRegularFile(const char* path, std::string& error) {
  int fd = openRegular(path, false, error);
  if (fd < 0) return nullptr;
  std::FILE* file = fdopen(fd, "rb");
  if (file == nullptr) {
    error = std::strerror(errno);
    ::close(fd);
  }
  return file;
}

bool replaceFile(const char* path, std::span<const std::uint8_t> bytes, std::string& error) {
  struct stat st {};
  if (lstat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
    error = S_ISLNK(st.st_mode) ? "Is a symbolic link" : "Not a regular file";
    return false;
  }
  std::string name;
  int fd = createBeside(path, name);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  bool written = writeAll(fd, bytes) && fsync(fd) == 0;
  int err = errno;
  written = ::close(fd) == 0 && written;
  if (written && rename(name.c_str(), path) == 0) {
    syncDirectoryOf(path);
    return true;
  }
  error = std::strerror(written ? errno : err);
  unlink(name.c_str());
  return false;
}

namespace {

// Whether the descriptor and the path (links not followed) name the same file.
bool stillNames(int fd, const char* path) {
  struct stat held {
  }, now{};
  return fstat(fd, &held) == 0 && lstat(path, &now) == 0 && held.st_dev == now.st_dev &&
         held.st_ino == now.st_ino;
}

bool namesNothing(const char* path) {
  struct stat st {};
  return lstat(path, &st) != 0 && errno == ENOENT;
}

// Opens what a lock is taken on: the regular file at the path, or its directory while the path
// names nothing; -1 for anything else.
int openLockTarget(const char* path, bool& onDirectory) {
  int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  onDirectory = fd < 0 && errno == ENOENT;
  if (onDirectory) {
    const std::string name = path;
    std::size_t slash = name.rfind('/');
    std::string directory = slash == std::string::npos ? "." : name.substr(0, slash + 1);
    return ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  struct stat st {};
  if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Takes the lock on the descriptor, trying again while `keepWaiting` lets it: false when the
// lock cannot be had, with `givenUp` set when the wait was given up.
bool lockDescriptor(int fd, const FileLock::KeepWaiting& keepWaiting, bool& givenUp) {
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    if (errno == EWOULDBLOCK && !keepWaiting()) {
      givenUp = true;
      return false;
    }
  }
}

}  // namespace

FileLock::FileLock(const char* path, const KeepWaiting& keepWaiting) {
  for (;;) {
    bool onDirectory = false;
    int fd = openLockTarget(path, onDirectory);
    if (fd < 0) return;
    bool locked;
    try {
      locked = lockDescriptor(fd, keepWaiting, givenUp_);
    } catch (...) {  // the program ends from within the wait
      ::close(fd);
      throw;
    }
    // Another program may have made the file, or renamed a new one over it, while this waited.
    bool holds = locked && (onDirectory ? namesNothing(path) : stillNames(fd, path));
    if (holds) {
      fd_ = fd;
      return;
    }
    ::close(fd);
    if (!locked) return;
  }
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the last descriptor of the lock lets it go
}

bool canWriteBeside(const char* path) {
  std::string name;
  int fd = createBeside(path, name);
  if (fd < 0) return false;
  ::close(fd);
  unlink(name.c_str());
  return true;
}

}  // namespace vellip
