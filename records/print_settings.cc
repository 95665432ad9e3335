// The print settings record with its initial values, and the choice tables.
#include "records/print_settings.h"

#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/files.h"
#include "platform/output.h"
#include "text/cp437.h"
#include "text/utf8.h"

namespace vellip {

// The empty braces initialize the whole record, so a field without a line below does not start
// with leftover values.
PrintSettings initialPrintSettings() {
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
  s.lastSheet = 99999;
  s.pauseBetweenSheets = 0;
  s.columnDivider = 0;
  s.overwrite = 0;
  s.fileEncoding = AutoEncoding;
  s.lineNumbers = 0;
  s.wrapMark = MarkWithNumbers;
  s.splitAt = AtWidth;
  s.tabWidth = 8;
  s.terminalLooks = 1;
  s.sheetCount = 0;
  s.dateFormat = UsDates;
  s.fileLabels = LabelsAuto;
  s.highlight = AutoHighlight;
  return s;
}

PrintSettings printSettings = initialPrintSettings();

const std::array<const char*, 2> SendToChoices = {"Printer", "File"};
const std::array<const char*, 3> StartFilesChoices = {"Continuous", "New column", "New sheet"};
const std::array<const char*, 2> FormfeedsChoices = {"Start new column", "Ignored"};
const std::array<const char*, 3> PrintSidesChoices = {"Both", "Odd", "Even"};
// The columnDivider setting is an index into this list, so moving an entry changes what a number
// already set means. The layout diagram knows the blank entry by its opening parenthesis.
const std::array<const char*, 13> DividerChoices = {
    "(blank)", "│", "║", "░", "▒", "▓", "█", "▌", "▐", "↕", "|", ":", "!",
};

const std::array<const char*, 2> SplitAtChoices = {"Column width", "Words"};
const std::array<const char*, 3> WrapMarkChoices = {"With numbers", "Always", "Never"};
const std::array<const char*, 3> DateFormatChoices = {"US", "ISO", "Local"};
const std::array<const char*, 3> FileLabelsChoices = {"Auto", "On", "Off"};
const std::array<const char*, 4> HighlightChoices = {"Auto", "Mono", "Colour", "Off"};

// Finds the code page 437 byte by trying each one in turn. For "│" the decoded length and the
// entry's size are both 3, and the search stops at byte 179. The index is not checked.
unsigned char dividerCharacter(int columnDivider) {
  const std::string_view entry = DividerChoices[columnDivider];
  const Utf8Char c = decodeUtf8(entry);
  // An entry of more than one character, such as "(blank)", has bytes left after its first
  // character and prints as a space.
  if (c.length != static_cast<int>(entry.size())) return ' ';
  for (int byte = 1; byte < 256; ++byte) {  // the glyphs of control bytes are dividers too
    if (cp437ToUnicode(static_cast<std::uint8_t>(byte)) == c.code) return static_cast<unsigned char>(byte);
  }
  return ' ';
}

// Names kept in addition to the fileLines of the settings. Each entry is one whole name and is not
// split or unquoted.
std::vector<std::string> moreFiles;
std::string printQueue;

// Goes through the line with at on the first character of a name and end just behind it. A quote
// counts only at the start of a name; inside an unquoted one it is an ordinary character.
std::vector<std::string> fileLineNames(std::string_view line) {
  std::vector<std::string> names;
  std::size_t at = line.find_first_not_of(FileListDelimiters);
  while (at != std::string_view::npos) {
    const char quote = line[at];
    std::size_t end;
    if (quote == '"' || quote == '\'') {
      end = line.find(quote, at + 1);
      // For "my file.txt" in quotes, at is 0 and end is 12, so the 11 characters between are
      // taken. Without a closing quote the name runs to the end of the line.
      std::string_view name = line.substr(at + 1, end == std::string_view::npos ? end : end - at - 1);
      // An empty pair of quotes gives no name.
      if (!name.empty()) names.emplace_back(name);
      // Steps over the closing quote, which would otherwise be taken as the opening of another
      // name.
      if (end != std::string_view::npos) ++end;
    } else {
      end = line.find_first_of(FileListDelimiters, at);
      names.emplace_back(line.substr(at, end == std::string_view::npos ? end : end - at));
    }
    at = end == std::string_view::npos ? end : line.find_first_not_of(FileListDelimiters, end);
  }
  return names;
}

// The reverse of fileLineNames: gives the text to put in a file line so that the name is read back
// from it, or nothing when the name can't be written there.
std::optional<std::string> fileListEntry(const std::string& name) {
  if (name.empty() || name.find_first_of("\t\n") != std::string::npos) return std::nullopt;
  // A quote at the start would be taken as an opening quote, so such a name needs quoting even
  // without a blank or comma.
  if (name.find_first_of(" ,") == std::string::npos && name[0] != '"' && name[0] != '\'') return name;
  if (name.find('"') == std::string::npos) return '"' + name + '"';
  // A name with a double quote goes between single ones. One that needs quoting and holds both
  // kinds can't be written, since the notation has no escape.
  if (name.find('\'') == std::string::npos) return '\'' + name + '\'';
  return std::nullopt;
}

// The names from the lines come first and moreFiles after them, so the order in which files were
// given is kept across the two stores.
std::vector<std::string> fileListTokens() {
  std::vector<std::string> tokens;
  for (const char* line : printSettings.fileLines) {
    std::vector<std::string> names = fileLineNames(line);
    tokens.insert(tokens.end(), names.begin(), names.end());
  }
  tokens.insert(tokens.end(), moreFiles.begin(), moreFiles.end());
  return tokens;
}

// Replaces each name by the files it matches, in the order of the names. The name equal to kept is
// passed on without a search, and an empty kept turns that off.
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
    // Counts the names found by the search up to the first one without a match; later finds still
    // add their files.
    if (matches.unmatched.empty()) ++matches.foundBeforeUnmatched;
    // The matches are found in the directory the name gives, up to its last '/'. A file that a
    // pattern finds under the kept name is a file, not the stream.
    std::size_t slash = name.rfind('/');
    std::string prefix = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
    for (const std::string& match : found)
      matches.files.push_back((prefix.empty() && match == kept ? "./" : prefix) + match);
  }
  return matches;
}

// Compares the files themselves and not their names, as two different paths can lead to one file.
// With standardStreams set, "-" means standard output as outputPath and standard input among the
// files.
bool outputIsInput(const char* outputPath, const std::vector<std::string>& files, bool standardStreams) {
  constexpr int StandardInput = 0, StandardOutput = 1;
  const bool toStandardOutput = standardStreams && std::strcmp(outputPath, "-") == 0;
  // A device or a file that does not exist yet can't be overwritten while it is being read.
  if (!toStandardOutput && (isDeviceName(outputPath) || pathKind(outputPath) == PathKind::Missing))
    return false;
  const std::optional<FileId> output =
      toStandardOutput ? regularFileOf(StandardOutput) : regularFileOf(outputPath);
  for (const std::string& file : files) {
    const bool fromStandardInput = standardStreams && file == "-";
    if (!toStandardOutput && !fromStandardInput) {
      if (sameFile(outputPath, file.c_str())) return true;
      continue;
    }
    std::optional<FileId> input =
        fromStandardInput ? regularFileOf(StandardInput) : regularFileOf(file.c_str());
    // The output must hold an identity before the comparison, because two empty optionals compare
    // equal and would be reported as the same file.
    if (output && input == output) return true;
  }
  return false;
}

// The name tests come first, so a device or descriptor is turned down before its path is looked
// up.
bool outputReplaceable(const char* path) {
  return !isDeviceName(path) && !descriptorNamed(path) && pathKind(path) == PathKind::RegularFile &&
         testWriteAccess(path) == WriteAccess::Allowed;
}

namespace {

// Whether the file's first bytes read as text: UTF-8 without a control byte other than a tab, a
// line end, a carriage return or a formfeed, and no PDF or PostScript document. A printer's file
// holds its escape codes.
bool holdsText(const char* path) {
  std::string error;
  std::FILE* file = openRegularFile(path, error);
  if (file == nullptr) return false;
  char block[4096];
  const std::size_t count = std::fread(block, 1, sizeof block, file);
  std::fclose(file);
  const std::string_view bytes(block, count);
  // An empty file has no text to lose, so it does not count as text.
  if (bytes.empty() || bytes.starts_with("%PDF") || bytes.starts_with("%!")) return false;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 || byte == 0x7F) && c != '\t' && c != '\n' && c != '\r' && c != '\f') return false;
  }
  // A full block may end in the middle of a character, so isUtf8 is told whether the block was
  // filled.
  return isUtf8(bytes, count == sizeof block);
}

}  // namespace

// Returns the message to show, or an empty text when the output can be used. The first problem
// found decides, so the order of the checks is also the order of the messages.
std::string outputProblem(const char* path, const std::vector<std::string>& files, bool overwrite,
                          RunFrom from) {
  const bool batch = from == RunFrom::Batch;
  if (batch && std::strcmp(path, "-") == 0)
    return outputIsInput(path, files, true) ? OutputIsInputMessage : "";
  // A device, or a descriptor of the program's: written through, never created or replaced.
  const bool device = isDeviceName(path) || descriptorNamed(path);
  const PathKind kind = device ? PathKind::Other : pathKind(path);
  const WriteAccess access = device ? WriteAccess::Allowed : testWriteAccess(path);
  if (kind == PathKind::Directory) return "Can't create the output file.";  // no file can be made there
  // Comes before overwrite is looked at, so permission to replace a file does not extend to one
  // that is about to be read.
  if (outputIsInput(path, files, batch)) return OutputIsInputMessage;
  if (access == WriteAccess::Denied) return "Can't write to the output file specified.";
  if (kind == PathKind::Other) return {};
  if (access == WriteAccess::Allowed && !overwrite) {
    if (batch) return "File exists.  Change name, or use --overwrite.";
    // A second argument is the output: with `vellip *.txt` and two matches, the second text.
    return holdsText(path) ? "File holds text, which the print would replace; set 'Overwrite' to YES."
                           : "File exists.  Change name, or set 'Overwrite' to YES.";
  }
  // Reached with overwrite set: an existing file that can be written must also pass
  // canWriteBeside.
  if (access == WriteAccess::Allowed) return canWriteBeside(path) ? "" : "Can't create the output file.";
  // The trial creates the file and deletes it again, leaving nothing behind. Opening with "w"
  // would empty an existing file, so this must stay below the returns for Allowed and Denied.
  if (std::FILE* file = std::fopen(path, "w")) {
    std::fclose(file);
    deleteFile(path);
    return {};
  }
  return "Can't create the output file.";
}

}  // namespace vellip
