// The pieces a PDF file is written with: numbers as fixed-point decimals, strings, streams
// compressed with libdeflate, and the file's numbered objects with their cross-reference stream.
// A page's content is built and compressed apart from the file, which only takes finished bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/byte_sink.h"

struct libdeflate_compressor;

namespace vellip {

// A number as a decimal of at most three places, with no trailing zeros and no leading zero
// before the point (".6", "-12.25", "0"): in thousandths, rounded, formatted without printf.
void appendNumber(std::string& out, double value);
void appendInteger(std::string& out, long long value);
// A text string as PDF takes it: in parentheses when it is printable ASCII, else as UTF-16 with
// its byte order mark, in hexadecimal. The text is UTF-8.
void appendTextString(std::string& out, std::string_view utf8);
// UTF-8 text as UTF-16 in hexadecimal digits, without the angle brackets.
void appendUtf16Hex(std::string& out, std::string_view utf8);

// Deflates whole buffers, one after another, with libdeflate.
class Compressor {
 public:
  // The level that gives the smallest file in about the time of zlib's fastest levels.
  static constexpr int Level = 6;
  Compressor();
  ~Compressor();
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;
  // The deflated bytes of `data` (a zlib stream, as FlateDecode reads) in `out`.
  void compress(std::string_view data, std::string& out);

 private:
  libdeflate_compressor* compressor_;
};

// The objects of a PDF file in the order they are written, each at the number it was given; the
// header goes out with the first object, so that nothing is written before. Small objects may be
// gathered into an object stream, deflated, and the cross-reference table is a stream that tells
// where each object is: at an offset, or as which object of which object stream.
class PdfFile {
 public:
  explicit PdfFile(ByteSink& output) : output_(output) {}
  // A number for an object that is written later.
  int reserve();
  // The object `number` with its body (a dictionary, an array, ...): into the object stream when
  // one is open, else into the file.
  void write(int number, std::string_view body);
  // The objects written from `openObjects` on go into the object stream `number` (reserved),
  // which `closeObjects` writes; streams and objects written in pieces go into the file.
  void openObjects(int number);
  void closeObjects();
  // The object `number` with a body written in pieces, so that a long one (the pages' list of a
  // large document) is never held whole: begin, append each piece, end.
  void begin(int number);
  void append(std::string_view piece) { put(piece); }
  void end() { put("\nendobj\n"); }
  // A stream object: its dictionary's entries besides its length, and its bytes.
  void writeStream(int number, std::string_view entries, std::string_view data);
  // The cross-reference stream, its dictionary the trailer's; false when a write failed.
  bool finish(int root, int info, std::string_view id);
  bool failed() const { return failed_; }

 private:
  void put(std::string_view bytes);
  ByteSink& output_;
  // Where each object is, by number (0 for the free head): its offset in the file, or, with
  // InStream set, the object stream's number above the low 16 bits and its index in them.
  static constexpr std::uint64_t InStream = std::uint64_t{1} << 63;
  std::vector<std::uint64_t> places_{0};
  std::uint64_t offset_ = 0;
  std::string buffer_;
  // The object stream being gathered: its number (0 when none is open), the numbers and offsets
  // of its objects, and their bodies.
  int objects_ = 0;
  std::uint64_t held_ = 0;
  std::string heldIndex_, heldBodies_, deflated_;
  Compressor compressor_;
  bool failed_ = false;
};

}  // namespace vellip
