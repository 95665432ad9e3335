// The PDF file's pieces.
#include "render/pdf_objects.h"

#include <libdeflate.h>

#include <charconv>
#include <cmath>
#include <new>
#include <utility>

#include "text/utf8.h"

namespace vellip {

// The buffer outsizes the longest value, a sign and 19 digits, so the conversion can't run out of
// room and its error code goes unread.
void appendInteger(std::string& out, long long value) {
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

// Works on the rounded integer: -12.25 becomes -12250, so a minus sign, whole 12 and part 250. The
// sign is tested after rounding, so -0.0004 gives "0" and not "-0".
void appendNumber(std::string& out, double value) {
  long long thousandths = std::llround(value * 1000);
  if (thousandths < 0) {
    out.push_back('-');
    thousandths = -thousandths;
  }
  long long whole = thousandths / 1000, part = thousandths % 1000;
  if (whole != 0 || part == 0) appendInteger(out, whole);
  if (part == 0) return;
  out.push_back('.');
  char places[3] = {static_cast<char>('0' + part / 100), static_cast<char>('0' + part / 10 % 10),
                    static_cast<char>('0' + part % 10)};
  // A non-zero part has at least one digit to keep: 600 gives "6", 50 gives "05", 125 all three.
  int count = places[2] != '0' ? 3 : places[1] != '0' ? 2 : 1;
  out.append(places, static_cast<std::size_t>(count));
}

void appendUtf16Hex(std::string& out, std::string_view utf8) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  auto unit = [&](unsigned u) {
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(Hex[(u >> shift) & 15]);
  };
  while (!utf8.empty()) {
    Utf8Char c = decodeUtf8(utf8);
    // A length of 0 is taken as undecodable input: one byte is consumed and U+FFFD stands for it.
    // Without the forced length of 1 the loop would never advance.
    if (c.length == 0) c = {0xFFFD, 1};
    utf8.remove_prefix(static_cast<std::size_t>(c.length));
    if (c.code >= 0x10000) {
      // Above U+FFFF a surrogate pair is needed: U+1F600 less 0x10000 is 0xF600, which gives D83D
      // and then DE00.
      unit(0xD800 + ((c.code - 0x10000) >> 10));
      unit(0xDC00 + ((c.code - 0x10000) & 0x3FF));
    } else {
      unit(c.code);
    }
  }
}

void appendTextString(std::string& out, std::string_view utf8) {
  bool plain = true;
  // Empty text stays plain and comes out as "()".
  for (unsigned char c : utf8) plain = plain && c >= 32 && c < 127;
  if (plain) {
    out.push_back('(');
    for (char c : utf8) {
      if (c == '(' || c == ')' || c == '\\') out.push_back('\\');
      out.push_back(c);
    }
    out.push_back(')');
    return;
  }
  out += "<FEFF";
  appendUtf16Hex(out, utf8);
  out.push_back('>');
}

Compressor::Compressor() : compressor_(libdeflate_alloc_compressor(Level)) {
  if (compressor_ == nullptr) throw std::bad_alloc();
}

Compressor::~Compressor() {
  libdeflate_free_compressor(compressor_);
}

void Compressor::compress(std::string_view data, std::string& out) {
  // Sized to the worst case first, so the output always fits, then cut to the size really
  // produced.
  out.resize(libdeflate_zlib_compress_bound(compressor_, data.size()));
  std::size_t size = libdeflate_zlib_compress(compressor_, data.data(), data.size(), out.data(), out.size());
  out.resize(size);
}

int PdfFile::reserve() {
  // The new slot's index is the object's number; slot 0 is already taken, so the first number is
  // 1.
  places_.push_back(0);
  return static_cast<int>(places_.size()) - 1;
}

void PdfFile::put(std::string_view bytes) {
  // An offset of 0 means nothing has been written yet. The bytes above 127 in the header's second
  // line mark the file as binary.
  if (offset_ == 0) {
    static constexpr std::string_view Header = "%PDF-1.7\n%\xB5\xED\xAE\xFB\n";
    offset_ = Header.size();
    failed_ = failed_ || !output_.write(Header);
  }
  // After the first failure nothing more reaches the sink, but the offset still advances; `finish`
  // reports the failure.
  failed_ = failed_ || !output_.write(bytes);
  offset_ += bytes.size();
}

void PdfFile::write(int number, std::string_view body) {
  if (objects_ == 0) {
    begin(number);
    put(body);
    end();
    return;
  }
  // The third object of object stream 7 is stored as InStream | 7 << 16 | 2.
  places_[static_cast<std::size_t>(number)] = InStream | static_cast<std::uint64_t>(objects_) << 16 | held_++;
  appendInteger(heldIndex_, number);
  heldIndex_ += ' ';
  // Taken before the body is appended, so it is where this body starts, counted from the first
  // body.
  appendInteger(heldIndex_, static_cast<long long>(heldBodies_.size()));
  heldIndex_ += ' ';
  heldBodies_ += body;
  heldBodies_ += '\n';
}

void PdfFile::openObjects(int number) {
  objects_ = number;
  held_ = 0;
  heldIndex_.clear();
  heldBodies_.clear();
}

void PdfFile::closeObjects() {
  if (objects_ == 0) return;
  // Cleared first, so later objects go straight into the file and a second call does nothing.
  const int number = std::exchange(objects_, 0);
  std::string entries = "/Type /ObjStm /N ";
  appendInteger(entries, static_cast<long long>(held_));
  entries += " /First ";
  // The bodies follow the index directly, so its length is where the first one starts.
  appendInteger(entries, static_cast<long long>(heldIndex_.size()));
  entries += " /Filter /FlateDecode";
  compressor_.compress(heldIndex_ + heldBodies_, deflated_);
  writeStream(number, entries, deflated_);
}

void PdfFile::begin(int number) {
  buffer_.clear();
  appendInteger(buffer_, number);
  buffer_ += " 0 obj\n";
  // Forces the header out before the offset is recorded; otherwise the first object's place would
  // be 0 instead of just after the header.
  if (offset_ == 0) put({});
  places_[static_cast<std::size_t>(number)] = offset_;
  put(buffer_);
}

void PdfFile::writeStream(int number, std::string_view entries, std::string_view data) {
  buffer_.clear();
  appendInteger(buffer_, number);
  buffer_ += " 0 obj\n<< /Length ";
  appendInteger(buffer_, static_cast<long long>(data.size()));
  buffer_ += ' ';
  buffer_ += entries;
  buffer_ += " >>\nstream\n";
  if (offset_ == 0) put({});
  places_[static_cast<std::size_t>(number)] = offset_;
  put(buffer_);
  put(data);
  put("\nendstream\nendobj\n");
}

// Each object's entry: its kind (0 free, 1 at an offset, 2 in an object stream) in a byte, the
// offset or the object stream's number in five, the generation or the index in two.
bool PdfFile::finish(int root, int info, std::string_view id) {
  constexpr std::size_t PieceSize = 1 << 16, EntrySize = 8;
  // Must come before the table is built, since it writes the open object stream and records its
  // place.
  closeObjects();
  // Reserved before the sizes are computed, so that /Size, /Length and the entries include this
  // stream itself.
  const int self = reserve();
  places_[static_cast<std::size_t>(self)] = offset_;
  // Kept apart because `offset_` moves on as pieces are put, while startxref needs the start of
  // this object.
  const std::uint64_t table = offset_;
  std::string text;
  appendInteger(text, self);
  text += " 0 obj\n<< /Type /XRef /Size ";
  appendInteger(text, static_cast<long long>(places_.size()));
  text += " /W [1 5 2] /Root ";
  appendInteger(text, root);
  text += " 0 R /Info ";
  appendInteger(text, info);
  text += " 0 R /ID [<";
  text += id;
  text += "> <";
  text += id;
  text += ">] /Length ";
  appendInteger(text, static_cast<long long>(places_.size() * EntrySize));
  text += " >>\nstream\n";
  for (std::size_t i = 0; i < places_.size(); ++i) {
    const std::uint64_t place = places_[i];
    const bool inStream = (place & InStream) != 0;
    const std::uint64_t field = inStream ? (place & ~InStream) >> 16 : place;
    // Entry 0 heads the free list, with generation 65535; an object in the file has generation 0.
    const std::uint64_t last = i == 0 ? 0xFFFF : inStream ? place & 0xFFFF : 0;
    char entry[EntrySize] = {static_cast<char>(i == 0 ? 0 : inStream ? 2 : 1)};
    // Most significant byte first: offset 0x012345 fills the five bytes as 00 00 01 23 45.
    for (int k = 5; k >= 1; --k) entry[k] = static_cast<char>(field >> (8 * (5 - k)) & 0xFF);
    entry[6] = static_cast<char>(last >> 8);
    entry[7] = static_cast<char>(last & 0xFF);
    text.append(entry, EntrySize);
    if (text.size() >= PieceSize) put(std::exchange(text, {}));  // never the whole table at once
  }
  text += "\nendstream\nendobj\nstartxref\n";
  appendInteger(text, static_cast<long long>(table));
  text += "\n%%EOF\n";
  put(text);
  return !failed_;
}

}  // namespace vellip
