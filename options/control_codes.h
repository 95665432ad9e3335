// Printer control codes in the backslash notation of the option records: a backslash and one to
// three decimal digits stand for one byte (the number modulo 256), a backslash before any other
// character for that character alone, every other character for itself.
#pragma once

#include <cstdio>

namespace vellip {

// Writes the bytes a code text stands for to the output; nothing for an empty text.
void writeControlCodes(std::FILE* output, const char* codes);

}  // namespace vellip
