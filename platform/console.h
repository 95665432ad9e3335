// The terminal and the console's lines before the screen starts.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace vellip {

// Whether the stream is a terminal.
bool isTerminal(std::FILE* stream);
// The columns of the terminal the stream writes to, as it is now; 0 when it is none.
int terminalColumns(std::FILE* stream);

// Console line output and input, used before the screen starts.
void consoleWrite(std::string_view text);
// One typed line without its line end, at most ConsoleLineLength characters (the rest of a
// longer line is dropped); nothing at the end of the input.
constexpr std::size_t ConsoleLineLength = 126;
std::optional<std::string> consoleReadLine();

}  // namespace vellip
