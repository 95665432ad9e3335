// Files and directories: the search of a directory, the places of the program and the user,
// what a path names, the write-access test, deletion, whole-file reads and replacements, and the
// advisory lock.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"

namespace vellip {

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

}  // namespace vellip
