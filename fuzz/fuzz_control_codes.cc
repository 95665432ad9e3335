// Any code text decodes without a crash or an overrun, into no more bytes than it has
// characters, and a text without backslashes comes out unchanged.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "options/control_codes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The option records hold the codes as C strings: the text ends at the first NUL.
  const std::string codes(reinterpret_cast<const char*>(data),
                          strnlen(reinterpret_cast<const char*>(data), size));
  char* bytes = nullptr;
  std::size_t length = 0;
  std::FILE* output = open_memstream(&bytes, &length);
  if (output == nullptr) std::abort();
  vellip::writeControlCodes(output, codes.c_str());
  std::fclose(output);
  if (length > codes.size()) std::abort();
  if (codes.find('\\') == std::string::npos && std::string(bytes, length) != codes) std::abort();
  std::free(bytes);
  return 0;
}
