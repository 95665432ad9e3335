// The ten printing options: each ties a printer and its control codes to a sheet format.
// A record is also the configuration file's record format, so its byte layout is fixed.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace vellip {

struct PrintOption {
  char optionName[33];  // shown in the Option field; empty makes the option unselectable
  char printerName[27];
  std::int32_t sheetWidth;     // characters per printed line in the condensed font
  std::int32_t sheetLength;    // lines per sheet
  std::int16_t columnsChoice;  // index into ColumnsChoices: columns = columnsChoice + 2
  std::int32_t gutterWidth;    // blanks between neighbouring columns
  std::int32_t verticalGap;    // blank lines between the halves of a four-column sheet
  char setupCodes[127];        // the codes are kept in the backslash notation, decoded when sent
  char resetCodes[21];
  char underscoreOnCodes[21];
  char underscoreOffCodes[21];
};

constexpr int OptionCount = 10;
constexpr std::size_t PrintOptionSize = 268;  // bytes of one record on disk
using PrintOptionBytes = std::array<std::uint8_t, PrintOptionSize>;
using PrintOptionTable = std::array<PrintOption, OptionCount>;

// The built-in contents; the table starts as a copy of these.
extern const PrintOptionTable BuiltInOptions;
// The program-wide table, changed in place by the option editor and the configuration file.
extern PrintOptionTable printOptions;

// The choice list of the option editor's No. columns field.
extern const std::array<const char*, 3> ColumnsChoices;
// The choice list of the Option field: entry n is the optionName of option n.
extern std::array<const char*, OptionCount> OptionChoices;
void fillOptionChoices();

// A record as its 268 bytes, little-endian, every byte of each text array included.
PrintOptionBytes encodePrintOption(const PrintOption& option);
PrintOption decodePrintOption(std::span<const std::uint8_t, PrintOptionSize> bytes);

// The current option: the record whose number is the optionNumber of the print settings.
PrintOption& currentOption();

}  // namespace vellip
