// The decoder of the control code notation.
#include "options/control_codes.h"

namespace vellip {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void writeControlCodes(std::FILE* output, const char* codes) {
  for (const char* p = codes; *p != '\0'; ++p) {
    if (*p != '\\') {
      std::fputc(static_cast<unsigned char>(*p), output);
      continue;
    }
    ++p;
    if (*p == '\0') return;  // a lone backslash at the end stands for nothing
    if (!isDigit(*p)) {
      std::fputc(static_cast<unsigned char>(*p), output);
      continue;
    }
    int value = *p - '0';
    for (int digits = 1; digits < 3 && isDigit(p[1]); ++digits) value = value * 10 + (*++p - '0');
    std::fputc(value & 0xFF, output);
  }
}

}  // namespace vellip
