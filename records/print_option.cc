// The printing option table, its built-in contents and the record's byte layout.
#include "records/print_option.h"

#include <cstring>

#include "records/print_settings.h"

namespace vellip {
namespace {

// The built-in contents as plain pointers, so that the table below can be a constant. The reset
// codes stand before the setup codes here, the other way round than in PrintOption; the fields are
// therefore copied by name.
struct OptionSpec {
  const char* optionName;
  const char* printerName;
  std::int32_t sheetWidth, sheetLength;
  std::int16_t columnsChoice;
  std::int32_t gutterWidth, verticalGap;
  const char* resetCodes;
  const char* setupCodes;
  const char* underscoreOnCodes;
  const char* underscoreOffCodes;
};

// Options 0 to 4 speak Epson ESC/P, option 5 HP PCL; 6 to 9 are blank for the user to fill in.
constexpr OptionSpec BuiltInSpecs[OptionCount] = {
    {"FX, 2 pages/sheet", "Epson FX", 160, 66, 0, 2, 0, R"(\027@)", R"(\027!\005\0273\033)", R"(\027-1)",
     R"(\027-0)"},
    {"FX, 4 pages/sheet", "Epson FX (subscript)", 160, 140, 2, 2, 8, R"(\027@)",
     R"(\027!\005\027A\005\027S1)", R"(\027-1)", R"(\027-0)"},
    {"FX, 2 columns", "Epson FX", 160, 80, 0, 2, 0, R"(\027@)", R"(\027!\005\0270)", R"(\027-1)",
     R"(\027-0)"},
    {"FX, 2 long columns", "Epson FX (subscript)", 160, 160, 0, 2, 0, R"(\027@)",
     R"(\027!\005\0273\013\027S1)", R"(\027-1)", R"(\027-0)"},
    {"FX, 3 narrow columns", "Epson FX", 160, 80, 1, 4, 0, R"(\027@)", R"(\027!\005\0270)", R"(\027-1)",
     R"(\027-0)"},
    {"LJ, 2 pages/sheet", "HP LaserJet (landscape)", 168, 66, 0, 8, 0, R"(\027E)",
     R"(\027&l1o5.06c8e75f0L\027(10U\027(s16.66h0T\027&a8l176M)", R"(\027&dD)", R"(\027&d@)"},
    {"", "", 132, 66, 0, 2, 2, "", "", "", ""},
    {"", "", 132, 66, 0, 2, 2, "", "", "", ""},
    {"", "", 132, 66, 0, 2, 2, "", "", "", ""},
    {"", "", 132, 66, 0, 2, 2, "", "", "", ""},
};

// The array is zeroed first and at most N - 1 characters are copied, so the last byte stays a
// terminator even when the text is cut. The zeros after the text also give each built-in record
// fixed bytes when it is encoded.
template <std::size_t N>
void copyText(char (&to)[N], const char* from) {
  std::memset(to, 0, N);
  std::strncpy(to, from, N - 1);
}

PrintOptionTable makeBuiltInOptions() {
  PrintOptionTable table{};
  for (int n = 0; n < OptionCount; ++n) {
    const OptionSpec& s = BuiltInSpecs[n];
    PrintOption& o = table[n];
    copyText(o.optionName, s.optionName);
    copyText(o.printerName, s.printerName);
    o.sheetWidth = s.sheetWidth;
    o.sheetLength = s.sheetLength;
    o.columnsChoice = s.columnsChoice;
    o.gutterWidth = s.gutterWidth;
    o.verticalGap = s.verticalGap;
    copyText(o.setupCodes, s.setupCodes);
    copyText(o.resetCodes, s.resetCodes);
    copyText(o.underscoreOnCodes, s.underscoreOnCodes);
    copyText(o.underscoreOffCodes, s.underscoreOffCodes);
  }
  return table;
}

// Writes and reads the record's fields at their offsets, in file order.
class RecordWriter {
 public:
  explicit RecordWriter(PrintOptionBytes& bytes) : bytes_(bytes) {}
  // Copies the whole array, including what follows the terminator, and moves on by its full
  // length.
  template <std::size_t N>
  void text(const char (&field)[N]) {
    std::memcpy(&bytes_[at_], field, N);
    at_ += N;
  }
  // Shifting out the low byte first gives the same file on any machine: 0x01020304 becomes 04 03
  // 02 01.
  void number(std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes_[at_++] = static_cast<std::uint8_t>(value >> (8 * i));
  }

 private:
  PrintOptionBytes& bytes_;
  // The offset of the next field. Nothing checks it against the record's size, so the calls must
  // add up to 268 bytes.
  std::size_t at_ = 0;
};

// The counterpart of RecordWriter: its calls must follow the same order and sizes.
class RecordReader {
 public:
  explicit RecordReader(std::span<const std::uint8_t, PrintOptionSize> bytes) : bytes_(bytes) {}
  template <std::size_t N>
  void text(char (&field)[N]) {
    std::memcpy(field, &bytes_[at_], N);
    at_ += N;
  }
  std::uint32_t number(int size) {
    std::uint32_t value = 0;
    // The byte is widened to 32 unsigned bits before the shift, since a byte of 0x80 or more moved
    // up by 24 would not fit a signed int.
    for (int i = 0; i < size; ++i) value |= std::uint32_t{bytes_[at_++]} << (8 * i);
    return value;
  }

 private:
  std::span<const std::uint8_t, PrintOptionSize> bytes_;
  std::size_t at_ = 0;
};

}  // namespace

const PrintOptionTable BuiltInOptions = makeBuiltInOptions();
// Must stay below BuiltInOptions: variables of one file are initialized in the order of their
// definitions, and this one copies the other.
PrintOptionTable printOptions = BuiltInOptions;

const std::array<const char*, 3> ColumnsChoices = {"2", "3", "4"};
// The entries are null until fillOptionChoices has run.
std::array<const char*, OptionCount> OptionChoices{};

// Stores pointers into printOptions and not copies, so a name edited in place shows up without
// another call.
void fillOptionChoices() {
  for (int n = 0; n < OptionCount; ++n) OptionChoices[n] = printOptions[n].optionName;
}

// Writing field by field leaves the compiler's padding out of the record. The names take 33 + 27
// bytes, the numbers 18 and the codes 127 + 3 * 21, together 268.
PrintOptionBytes encodePrintOption(const PrintOption& option) {
  PrintOptionBytes bytes{};
  RecordWriter w(bytes);
  w.text(option.optionName);
  w.text(option.printerName);
  w.number(static_cast<std::uint32_t>(option.sheetWidth), 4);
  w.number(static_cast<std::uint32_t>(option.sheetLength), 4);
  w.number(static_cast<std::uint16_t>(option.columnsChoice), 2);
  w.number(static_cast<std::uint32_t>(option.gutterWidth), 4);
  w.number(static_cast<std::uint32_t>(option.verticalGap), 4);
  w.text(option.setupCodes);
  w.text(option.resetCodes);
  w.text(option.underscoreOnCodes);
  w.text(option.underscoreOffCodes);
  return bytes;
}

// Repeats the field order of encodePrintOption; a change in one needs the same change in the
// other.
PrintOption decodePrintOption(std::span<const std::uint8_t, PrintOptionSize> bytes) {
  PrintOption option{};
  RecordReader r(bytes);
  r.text(option.optionName);
  r.text(option.printerName);
  option.sheetWidth = static_cast<std::int32_t>(r.number(4));
  option.sheetLength = static_cast<std::int32_t>(r.number(4));
  // Narrowing to 16 bits brings the sign back: 0xFFFE is read as 65534 and becomes -2.
  option.columnsChoice = static_cast<std::int16_t>(r.number(2));
  option.gutterWidth = static_cast<std::int32_t>(r.number(4));
  option.verticalGap = static_cast<std::int32_t>(r.number(4));
  r.text(option.setupCodes);
  r.text(option.resetCodes);
  r.text(option.underscoreOnCodes);
  r.text(option.underscoreOffCodes);
  return option;
}

// Refers to the record in the table itself, so changes through it are lasting. The optionNumber
// must be from 0 to 9; it is not checked. A reference taken earlier stays with its old record when
// the number changes.
PrintOption& currentOption() {
  return printOptions[printSettings.optionNumber];
}

}  // namespace vellip
