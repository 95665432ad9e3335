// The operating-system services on POSIX.
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <langinfo.h>
#include <locale.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <thread>
#include <utility>

#include "platform/dos_services.h"

namespace vellip {
namespace {

// DOS knows only "*" and "?" as wildcards: every other character of a pattern stands for itself.
std::string fnmatchPattern(std::string_view dosPattern) {
  std::string pattern;
  for (char c : dosPattern) {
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

DateTime toDateTime(std::time_t when) {
  std::tm t{};
  localtime_r(&when, &t);
  return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

std::string upperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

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

constexpr std::size_t OutputBufferSize = 1 << 16;

// The spooler's command line: "lp -s -o raw" (or "lp -s" for a document the spooler converts), with
// "-d" and the destination when one is named.
std::vector<std::string> spoolerCommand(const std::string& printer, bool raw) {
  std::vector<std::string> command{"lp", "-s"};
  if (raw) command.insert(command.end(), {"-o", "raw"});
  if (!printer.empty()) command.insert(command.end(), {"-d", printer});
  return command;
}

// Starts the spooler reading from a pipe, its error output going to `errors`; answers the pipe's
// writing end, or -1 with errno set when lp could not be started. The child's exec error comes
// back through a second pipe that closes by itself when exec succeeds.
int startSpooler(const std::string& printer, bool raw, pid_t& pid, int errors) {
  std::vector<std::string> command = spoolerCommand(printer, raw);
  std::vector<char*> argv;
  for (std::string& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);
  int data[2], report[2];
  if (pipe2(data, O_CLOEXEC) != 0) return -1;
  if (pipe2(report, O_CLOEXEC) != 0) {
    ::close(data[0]);
    ::close(data[1]);
    return -1;
  }
  pid = fork();
  if (pid == 0) {
    dup2(data[0], STDIN_FILENO);
    int devnull = ::open("/dev/null", O_WRONLY);
    dup2(devnull, STDOUT_FILENO);
    dup2(errors, STDERR_FILENO);
    signal(SIGPIPE, SIG_DFL);
    signal(SIGXFSZ, SIG_DFL);
    execvp("lp", argv.data());
    int err = errno;
    (void)!write(report[1], &err, sizeof err);
    _exit(127);
  }
  int forkErrno = errno;
  ::close(data[0]);
  ::close(report[1]);
  if (pid < 0) {
    ::close(data[1]);
    ::close(report[0]);
    errno = forkErrno;
    return -1;
  }
  int execErrno = 0;
  ssize_t got;
  do got = read(report[0], &execErrno, sizeof execErrno);
  while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (got == sizeof execErrno) {
    ::close(data[1]);
    waitpid(pid, nullptr, 0);
    errno = execErrno;
    return -1;
  }
  return data[1];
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

// The first line the spooler wrote on its error output, without its line end.
std::string firstLine(std::FILE* text) {
  char line[200] = "";
  std::rewind(text);
  if (std::fgets(line, sizeof line, text) == nullptr) return {};
  line[std::strcspn(line, "\r\n")] = '\0';
  return line;
}

}  // namespace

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

bool isTerminal(std::FILE* stream) {
  return isatty(fileno(stream)) == 1;
}

DateTime systemDateTime() {
  std::optional<std::int64_t> epoch = sourceDateEpoch();
  if (!epoch) return toDateTime(std::time(nullptr));
  std::time_t when = static_cast<std::time_t>(*epoch);
  std::tm t{};
  gmtime_r(&when, &t);
  return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

std::optional<std::int64_t> sourceDateEpoch() {
  const char* text = std::getenv("SOURCE_DATE_EPOCH");
  if (text == nullptr || *text < '0' || *text > '9') return std::nullopt;
  char* end = nullptr;
  errno = 0;
  long long seconds = std::strtoll(text, &end, 10);
  if (*end != '\0' || errno != 0) return std::nullopt;
  return seconds;
}

PaperMillimetres localePaper() {
  // The paper category alone is set from the environment for the look, then put back.
  const char* current = setlocale(LC_PAPER, nullptr);
  std::string saved = current == nullptr ? "C" : current;
  PaperMillimetres paper{210, 297};  // A4
  if (setlocale(LC_PAPER, "") != nullptr) {
    // glibc answers the paper's measures as numbers in place of texts.
    auto width = static_cast<int>(reinterpret_cast<std::intptr_t>(nl_langinfo(_NL_PAPER_WIDTH)));
    auto height = static_cast<int>(reinterpret_cast<std::intptr_t>(nl_langinfo(_NL_PAPER_HEIGHT)));
    if (width > 0 && height > 0) paper = {width, height};
  }
  setlocale(LC_PAPER, saved.c_str());
  return paper;
}

std::optional<DateTime> fileWriteTime(std::FILE* file) {
  struct stat st {};
  if (fstat(fileno(file), &st) != 0) return std::nullopt;
  return toDateTime(st.st_mtime);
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

// Creates a new file in the directory of the path, with the permission bits the path's file has;
// answers its descriptor and sets `name`, or -1 with errno set.
int createBeside(const std::string& path, std::string& name) {
  std::size_t slash = path.rfind('/');
  std::string directory = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  name = directory + "." + base + ".XXXXXX";
  int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return -1;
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

// Forces the directory entry of a renamed file to the disk.
void syncDirectoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  ::close(fd);
}

}  // namespace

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

bool canWriteBeside(const char* path) {
  std::string name;
  int fd = createBeside(path, name);
  if (fd < 0) return false;
  ::close(fd);
  unlink(name.c_str());
  return true;
}

const std::vector<int>& fatalSignals() {
  static const std::vector<int> signals{SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,
                                        SIGUSR1,   SIGSEGV, SIGUSR2, SIGALRM, SIGSTKFLT, SIGXCPU,
                                        SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};
  return signals;
}

void ignoreFileSizeLimitSignal() {
  signal(SIGXFSZ, SIG_IGN);
}

std::thread startBackgroundThread(std::function<void()> body) {
  sigset_t held, saved;
  sigfillset(&held);
  for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT}) sigdelset(&held, fault);
  pthread_sigmask(SIG_SETMASK, &held, &saved);  // a new thread starts with its creator's mask
  std::thread thread;
  try {
    thread = std::thread(std::move(body));
  } catch (...) {
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    throw;
  }
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  return thread;
}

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

void consoleWrite(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

std::optional<std::string> consoleReadLine() {
  std::string line;
  if (!std::getline(std::cin, line) && line.empty()) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > ConsoleLineLength) line.resize(ConsoleLineLength);
  return line;
}

namespace {
volatile sig_atomic_t stopSignal = 0;
void noteStopSignal(int signal) {
  if (stopSignal == 0) stopSignal = signal;
}
}  // namespace

void catchStopSignals() {
  stopSignal = 0;
  struct sigaction action {};
  action.sa_handler = noteStopSignal;
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

int stopSignalArrived() {
  return stopSignal;
}

namespace {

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

std::unique_ptr<Output> Output::open(const char* name, const std::string& printer, std::string& error,
                                     const WaitForReader& waitForReader) {
  std::string device = deviceName(name);
  std::FILE* stream = nullptr;
  std::FILE* spoolerErrors = nullptr;
  pid_t pid = 0;
  std::string target, newFile;
  // A spooler or a FIFO reader that quits early makes writes fail, not the program die.
  signal(SIGPIPE, SIG_IGN);
  if (isPrinterName(device)) {
    spoolerErrors = std::tmpfile();
    bool raw = device != "PDF";
    int fd = spoolerErrors == nullptr ? -1 : startSpooler(printer, raw, pid, fileno(spoolerErrors));
    if (fd < 0) {
      error = std::string("Cannot start the printer spooler lp: ") + std::strerror(errno);
      if (spoolerErrors != nullptr) std::fclose(spoolerErrors);
      return nullptr;
    }
    stream = fdopen(fd, "wb");
  } else if (target = device.empty() ? regularTarget(name) : std::string(); !target.empty()) {
    int fd = testWriteAccess(target.c_str()) == WriteAccess::Denied ? (errno = EACCES, -1)
                                                                    : createBeside(target, newFile);
    if (fd < 0) {
      error = std::string("Cannot open ") + name + ": " + std::strerror(errno);
      return nullptr;
    }
    stream = fdopen(fd, "wb");
  } else {
    const char* path = device.empty() ? name : deviceFile(device);
    int fd = openForWriting(path, waitForReader);
    if (fd < 0) {
      int openErrno = errno;
      bool unread = openErrno == ENXIO && isFifo(path);
      error = unread ? std::string("Nobody reads ") + name + "; nothing was sent."
                     : std::string("Cannot open ") + name + ": " + std::strerror(openErrno);
      return nullptr;
    }
    stream = fdopen(fd, "wb");
  }
  std::setvbuf(stream, nullptr, _IOFBF, OutputBufferSize);
  std::unique_ptr<Output> output(new Output(stream, pid, spoolerErrors));
  output->target_ = target;
  output->newFile_ = newFile;
  return output;
}

std::unique_ptr<Output> Output::standardOutput(std::string& error) {
  signal(SIGPIPE, SIG_IGN);
  std::fflush(stdout);
  int fd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  std::FILE* stream = fd < 0 ? nullptr : fdopen(fd, "wb");
  if (stream == nullptr) {
    error = std::string("Cannot write to standard output: ") + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return nullptr;
  }
  std::setvbuf(stream, nullptr, _IOFBF, OutputBufferSize);
  return std::unique_ptr<Output>(new Output(stream, 0, nullptr));
}

bool Output::close(std::string& error) {
  if (stream_ == nullptr) return true;
  bool written = std::fflush(stream_) == 0 && !std::ferror(stream_);
  int writeErrno = errno;
  if (written && !newFile_.empty() && fsync(fileno(stream_)) != 0) {
    written = false;
    writeErrno = errno;
  }
  bool closed = std::fclose(stream_) == 0;
  if (written && !closed) writeErrno = errno;
  stream_ = nullptr;
  if (!written || !closed) error = std::string("Error writing the output: ") + std::strerror(writeErrno);
  if (spoolerPid_ > 0) {
    int status = 0;
    while (waitpid(spoolerPid_, &status, 0) < 0 && errno == EINTR) {
    }
    spoolerPid_ = 0;
    std::string said = firstLine(spoolerErrors_);
    std::fclose(spoolerErrors_);
    spoolerErrors_ = nullptr;
    // What the spooler says of a job it refused tells more than the pipe it left.
    bool refused = !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    if (refused && !said.empty()) error = said;
    if (refused && said.empty() && written && closed) error = "The printer spooler lp did not take the job.";
    if (refused) return false;
  }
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

Output::~Output() {
  std::string ignored;
  close(ignored);
}

namespace {

// The terminal the interpreter gets in the foreground, or -1 when there is none to hand over.
int controllingTerminal() {
  return isatty(STDIN_FILENO) && tcgetpgrp(STDIN_FILENO) == getpgrp() ? STDIN_FILENO : -1;
}

// Makes the process group the terminal's foreground, also from the background (where the
// change would otherwise stop the caller).
void giveTerminalTo(int terminal, pid_t group) {
  if (terminal < 0) return;
  struct sigaction ignore {
  }, saved{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGTTOU, &ignore, &saved);
  tcsetpgrp(terminal, group);
  sigaction(SIGTTOU, &saved, nullptr);
}

}  // namespace

bool runCommandInterpreter() {
  const char* program = std::getenv("COMSPEC");
  if (program == nullptr || *program == '\0') program = std::getenv("SHELL");
  if (program == nullptr || *program == '\0') program = "/bin/sh";
  // While the interpreter runs, the keyboard's interrupt and quit keys are its own.
  struct sigaction ignore {
  }, savedInt{}, savedQuit{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ignore, &savedInt);
  sigaction(SIGQUIT, &ignore, &savedQuit);
  // The interpreter runs in a process group of its own in the terminal's foreground, so that
  // Ctrl-Z stops it alone, even when it does no job control of its own.
  const int terminal = controllingTerminal();
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    giveTerminalTo(terminal, getpid());
    sigaction(SIGINT, &savedInt, nullptr);
    sigaction(SIGQUIT, &savedQuit, nullptr);
    for (int s : {SIGPIPE, SIGXFSZ, SIGTSTP, SIGTTIN, SIGTTOU}) signal(s, SIG_DFL);
    execlp(program, program, static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (pid > 0) {
    setpgid(pid, pid);
    giveTerminalTo(terminal, pid);
    while (waitpid(pid, &status, WUNTRACED) < 0 && errno == EINTR) {
    }
    if (WIFSTOPPED(status)) {  // stopped, with nobody to continue it: it ends, as a shell's stopped jobs do
      kill(-pid, SIGHUP);
      kill(-pid, SIGCONT);
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }
    giveTerminalTo(terminal, getpgrp());  // the terminal is the program's again
  }
  sigaction(SIGINT, &savedInt, nullptr);
  sigaction(SIGQUIT, &savedQuit, nullptr);
  return pid > 0 && !(WIFEXITED(status) && WEXITSTATUS(status) == 127);
}

void MemoryBlockDeleter::operator()(char* block) const {
  std::free(block);
}

MemoryBlock allocateBlock(std::size_t size) {
  return MemoryBlock(static_cast<char*>(std::malloc(size)));
}

}  // namespace vellip
