// Printer control codes in the backslash notation of the option records: a backslash and one to
// three decimal digits stand for one byte (the number modulo 256), a backslash before any other
// character for that character alone, every other character for itself.
#pragma once

#include <string>

namespace vellip {

// The bytes a code text stands for; none for an empty text.
std::string controlCodeBytes(const char* codes);

}  // namespace vellip
