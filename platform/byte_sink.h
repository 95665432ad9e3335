// Where the print engine's bytes go, whatever takes them: a file, a device or the spooler, the
// page printer, or memory. The engine writes the same bytes to every one of them.
#pragma once

#include <string>
#include <string_view>

namespace vellip {

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Takes the bytes on. False once the output has failed (a full disk, a reader gone) or a wait
  // for it to take bytes was given up: those bytes and every later one are lost.
  virtual bool write(std::string_view bytes) = 0;
  // Sends on whatever is still held and ends the output; false, with `error` set to a message for
  // the user, when any write failed. A sink closed once does nothing more.
  virtual bool close(std::string& error) = 0;
};

// Every byte written, kept in memory.
class StringSink final : public ByteSink {
 public:
  bool write(std::string_view more) override {
    bytes.append(more);
    return true;
  }
  bool close(std::string&) override { return true; }

  std::string bytes;
};

}  // namespace vellip
