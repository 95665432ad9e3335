// The print settings record with its initial values, and the choice tables.
#include "settings/print_settings.h"

#include <cstring>

#include "platform/system.h"
#include "text/cp437.h"
#include "text/utf8.h"

namespace vellip {

PrintSettings initialPrintSettings() {
  // The braces give members not assigned below their declared default or zero.
  PrintSettings s{};
  s.sendTo = Printer;
  std::strcpy(s.outputPath, "PRN");
  s.optionNumber = 0;
  s.formfeeds = StartNewColumn;
  s.sheetHeadings = 1;
  s.splitLongLines = 1;
  s.printBlankLines = 1;
  s.startFiles = Continuous;
  s.printSides = Both;
  s.firstSheet = 1;
  // The largest number the form's five-column field holds; it stands for printing to the end.
  s.lastSheet = 99999;
  s.pauseBetweenSheets = 0;
  s.columnDivider = 0;
  s.overwrite = 0;
  s.fileEncoding = AutoEncoding;
  return s;
}

// The form table points at members of this record, so it is reset by assignment, which keeps those
// pointers valid.
PrintSettings printSettings = initialPrintSettings();

// A setting stores its position in its table, so the order here must match the enumerators, and
// lastChoice in the form table must be the table's size less one.
const std::array<const char*, 2> SendToChoices = {"Printer", "File"};
const std::array<const char*, 3> StartFilesChoices = {"Continuous", "New column", "New sheet"};
const std::array<const char*, 2> FormfeedsChoices = {"Start new column", "Ignored"};
const std::array<const char*, 3> PrintSidesChoices = {"Both", "Odd", "Even"};
const std::array<const char*, 13> DividerChoices = {
    "(blank)", "│", "║", "░", "▒", "▓", "█", "▌", "▐", "↕", "|", ":", "!",
};

// Expects an index within DividerChoices. "│" is one character of three bytes and gives byte 179;
// "(blank)" decodes to one byte of seven, so it gives a space.
unsigned char dividerCharacter(int columnDivider) {
  const std::string_view entry = DividerChoices[columnDivider];
  const Utf8Char c = decodeUtf8(entry);
  if (c.length != static_cast<int>(entry.size())) return ' ';
  for (int byte = 1; byte < 256; ++byte) {  // the glyphs of control bytes are dividers too
    if (cp437ToUnicode(static_cast<std::uint8_t>(byte)) == c.code) return static_cast<unsigned char>(byte);
  }
  return ' ';
}

// Names beyond the form's three lines; checkFileList clears them when the user empties those
// lines.
std::vector<std::string> moreFiles;

std::vector<std::string> fileListTokens() {
  std::string list = std::string(printSettings.fileLines[0]) + " " + printSettings.fileLines[1] + " " +
                     printSettings.fileLines[2];
  std::vector<std::string> tokens;
  std::size_t at = list.find_first_not_of(FileListDelimiters);
  while (at != std::string::npos) {
    std::size_t end = list.find_first_of(FileListDelimiters, at);
    tokens.push_back(nameOnDisk(list.substr(at, end - at)));
    at = end == std::string::npos ? end : list.find_first_not_of(FileListDelimiters, end);
  }
  // These follow the typed names and are taken as they are, without nameOnDisk.
  tokens.insert(tokens.end(), moreFiles.begin(), moreFiles.end());
  return tokens;
}

// Prefers the UTF-8 spelling and returns the typed bytes only if they alone match a file. Plain
// ASCII is the same in both and needs no search.
std::string nameOnDisk(const std::string& typed) {
  std::string utf8 = cp437ToUtf8(typed);
  if (utf8 == typed || !findFiles(utf8).empty() || findFiles(typed).empty()) return utf8;
  return typed;
}

// foundBeforeUnmatched counts names, not files: for "*.c", "gone", "b.h", where only "gone"
// matches nothing, it is 1 however many files "*.c" finds.
FileListMatches matchFileList(const std::vector<std::string>& names, std::string_view kept) {
  FileListMatches matches;
  for (const std::string& name : names) {
    if (!kept.empty() && name == kept) {
      matches.files.push_back(name);
      continue;
    }
    std::vector<std::string> found = findFiles(name);
    if (found.empty()) {
      matches.unmatched.push_back(name);
      continue;
    }
    if (matches.unmatched.empty()) ++matches.foundBeforeUnmatched;
    // The matches are found in the directory the name gives, up to its last '/'.
    std::size_t slash = name.rfind('/');
    std::string prefix = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
    for (const std::string& match : found) matches.files.push_back(prefix + match);
  }
  return matches;
}

// Expects names already matched, not wildcards. A device or a missing output cannot be one of the
// input files, so neither is compared.
bool outputIsInput(const char* outputPath, const std::vector<std::string>& files) {
  if (isDeviceName(outputPath) || pathKind(outputPath) == PathKind::Missing) return false;
  for (const std::string& file : files) {
    if (sameFile(outputPath, file.c_str())) return true;
  }
  return false;
}

}  // namespace vellip
