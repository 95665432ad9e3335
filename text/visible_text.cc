// Control bytes made visible, long texts cut.
#include "text/visible_text.h"

namespace vellip {

std::string visibleText(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) {
      shown += '^';
      shown += static_cast<char>(byte ^ 0x40);
    } else {
      shown += c;
    }
  }
  return shown;
}

std::string cutFromLeft(std::string_view text, std::size_t room) {
  if (text.size() <= room) return std::string(text);
  if (room <= 3) return std::string(text.substr(text.size() - room));
  return "..." + std::string(text.substr(text.size() - (room - 3)));
}

std::string messageName(std::string_view name) {
  return cutFromLeft(visibleText(name), MessageNameRoom);
}

}  // namespace vellip
