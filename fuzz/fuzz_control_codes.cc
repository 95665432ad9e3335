// Any code text decodes without a crash or an overrun, into no more bytes than it has
// characters, and a text without backslashes comes out unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "records/control_codes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The option records hold the codes as C strings: the text ends at the first NUL.
  const std::string codes(reinterpret_cast<const char*>(data),
                          strnlen(reinterpret_cast<const char*>(data), size));
  const std::string bytes = vellip::controlCodeBytes(codes.c_str());
  if (bytes.size() > codes.size()) std::abort();
  if (codes.find('\\') == std::string::npos && bytes != codes) std::abort();
  return 0;
}
