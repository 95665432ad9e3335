// File helpers the POSIX implementation shares between its files and its outputs.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vellip {

// The text with its ASCII letters in capitals.
std::string upperCase(std::string_view text);

// Creates a new file in the directory of the path, with the permission bits the path's file has;
// answers its descriptor and sets `name`, or -1 with errno set.
int createBeside(const std::string& path, std::string& name);

// Writes every byte, again after an interruption; false when a write fails.
bool writeAll(int fd, std::span<const std::uint8_t> bytes);

// Whether the standard descriptor (0 to 2) was closed when the program started: it holds /dev/null
// since, only so that no file the program opens takes its number.
bool closedAtStart(int descriptor);

// Forces the directory entry of a renamed file to the disk.
void syncDirectoryOf(const std::string& path);

}  // namespace vellip
