// The decoder of the control code notation.
#include "records/control_codes.h"

namespace vellip {
namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

std::string controlCodeBytes(const char* codes) {
  std::string bytes;
  for (const char* p = codes; *p != '\0'; ++p) {
    if (*p != '\\') {
      bytes += *p;
      continue;
    }
    ++p;
    if (*p == '\0') break;  // a lone backslash at the end stands for nothing
    if (!isDigit(*p)) {
      bytes += *p;
      continue;
    }
    int value = *p - '0';
    for (int digits = 1; digits < 3 && isDigit(p[1]); ++digits) value = value * 10 + (*++p - '0');
    bytes += static_cast<char>(value & 0xFF);
  }
  return bytes;
}

}  // namespace vellip
