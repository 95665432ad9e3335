// The print settings: everything the user chooses for a print run besides the printing option,
// with the choice tables the print settings form offers for them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/utf8.h"

namespace vellip {

// The program's name and version, as the title and the farewell show it.
inline constexpr const char* ProgramName = "VELLIP 3.1";

enum SendTo : std::int16_t { Printer = 0, File = 1 };
enum Formfeeds : std::int16_t { StartNewColumn = 0, Ignored = 1 };
enum StartFiles : std::int16_t { Continuous = 0, NewColumn = 1, NewSheet = 2 };
enum PrintSides : std::int16_t { Both = 0, Odd = 1, Even = 2 };
// How the files' text is read: as UTF-8 when a file's first block is UTF-8 (code page 437 from
// the first invalid sequence on), always as UTF-8, or as code page 437 bytes.
enum FileEncoding : std::int16_t {
  AutoEncoding = 0,
  Utf8Encoding = 1,
  Cp437Encoding = 2,
  Latin1Encoding = 3
};
// Where a long line that is split breaks: at the column width, or at its last blank when one
// stands in the last third of the column.
enum SplitAt : std::int16_t { AtWidth = 0, AtWords = 1 };
// Whether a continuation row of a split line begins with a mark: while line numbers are on,
// always, or never.
enum WrapMark : std::int16_t { MarkWithNumbers = 0, MarkAlways = 1, MarkNever = 2 };
// How the headings write dates and times: MM/DD/YY HH:MM:SS, YYYY-MM-DD HH:MM:SS, or the locale's.
enum DateFormat : std::int16_t { UsDates = 0, IsoDates = 1, LocalDates = 2 };
// Whether a file that starts on a sheet has a row of its own naming it: where the page printer
// draws (auto), always, or never.
enum FileLabels : std::int16_t { LabelsAuto = 0, LabelsOn = 1, LabelsOff = 2 };
// How source files are highlighted: mono on pages and not for a printer's own bytes, always in
// black with bold and italic, in a theme's colours, or never.
enum HighlightSetting : std::int16_t {
  AutoHighlight = 0,
  MonoHighlight = 1,
  ColourHighlight = 2,
  NoHighlight = 3
};

constexpr int FileLineCount = 3;
constexpr int FileLineLength = 72;       // cells of characters a file-list line holds
constexpr int OutputPathLength = 80;     // cells of characters the output path holds
constexpr int OutputPathEditWidth = 57;  // of which the form edits this many
// The room of their buffers: names are kept as they are on disk, in UTF-8 when they are UTF-8.
constexpr int FileLineBytes = FileLineLength * Utf8MostBytes;
constexpr int OutputPathBytes = OutputPathLength * Utf8MostBytes;
constexpr int TitleLength = 160;  // bytes of UTF-8 the title holds: 40 characters of 4
constexpr int MinTabWidth = 1, MaxTabWidth = 16;
// A heading's or a footer's format: as many characters as the listing page shows, 4 bytes each.
constexpr int HeadingFormatLength = 57;
constexpr int HeadingFormatBytes = HeadingFormatLength * Utf8MostBytes;
constexpr int LanguageLength = 40;  // bytes of a language's name

// Yes/no fields hold 0 (No) or 1 (Yes).
struct PrintSettings {
  char fileLines[FileLineCount][FileLineBytes + 1];
  std::int16_t sendTo;
  char outputPath[OutputPathBytes + 1];
  std::int16_t optionNumber;  // 0 to 9: the current printing option
  std::int16_t formfeeds;
  std::int16_t sheetHeadings;
  std::int16_t splitLongLines;
  std::int16_t printBlankLines;
  std::int16_t startFiles;
  std::int16_t printSides;
  std::int32_t firstSheet;
  std::int32_t lastSheet;
  std::int16_t pauseBetweenSheets;
  std::int16_t columnDivider;  // index into DividerChoices
  std::int16_t overwrite;      // an existing output file may be replaced
  std::int16_t fileEncoding;   // a FileEncoding; the batch mode's --encoding
  // The listing settings, all off (today's output) but the tab width of 8.
  std::int16_t lineNumbers;     // each line of a file starts with its number
  std::int16_t wrapMark;        // a WrapMark
  std::int16_t splitAt;         // a SplitAt, when long lines are split
  std::int16_t tabWidth;        // MinTabWidth to MaxTabWidth
  std::int16_t terminalLooks;   // ESC [ ... m sequences set bold, underline, italic and colours
  char title[TitleLength + 1];  // UTF-8; when not empty, the name of every file in the headings
  std::int16_t contents;        // a contents sheet after the last sheet lists the files
  std::int16_t sheetCount;      // the heading's sheet number reads "sheet N of M"
  std::int16_t dateFormat;      // a DateFormat
  std::int16_t fileLabels;      // a FileLabels
  char headingFormat[HeadingFormatBytes + 1];  // UTF-8; empty: the heading of file, dates and sheet
  char footerFormat[HeadingFormatBytes + 1];   // UTF-8; empty: no footer
  std::int16_t highlight;                      // a HighlightSetting
  char language[LanguageLength + 1];  // every file's language by name, "none", or empty: each file's own
};

// The one record of the program, holding the initial values at start.
extern PrintSettings printSettings;
PrintSettings initialPrintSettings();

// The file list splits into names at any run of these.
inline constexpr const char* FileListDelimiters = " \t\n,";

// The names of one line of the file list. A name that starts with a double or a single quote runs
// to the next quote of its kind (or the end of the line), so that it may hold blanks and commas:
// "my notes.txt"; a quote anywhere else is a character of the name.
std::vector<std::string> fileLineNames(std::string_view line);

// A name as a line of the file list holds it: as it is, or, when it holds a blank or a comma or
// starts with a quote, in double quotes, or in single quotes when it holds a double quote.
// Nothing when no line can hold it: it is empty, holds a tab or a line break, or needs quotes and
// holds both kinds.
std::optional<std::string> fileListEntry(const std::string& name);

// Names of the command line beyond what the three lines hold (the shell expanded a pattern into
// more of them): the run takes them after the lines, and empties them with the lines.
extern std::vector<std::string> moreFiles;

// The spooler's queue that the printer's names (PRN, LPT1 to LPT3, PDF) reach, as -P or the
// listing settings page chose it for this run of the program; empty: the default (LPDEST, PRINTER,
// the user's, the spooler's). It is not stored.
extern std::string printQueue;

// The names of the file list, as typed and as on disk: the names of its three lines, then the
// names beyond them.
std::vector<std::string> fileListTokens();

// What the names of a file list match, found once at the start of a run, before anything of it
// is opened: the run prints these files and matches nothing again.
struct FileListMatches {
  std::vector<std::string> files;        // every match in list order, with its name's directory
  std::vector<std::string> unmatched;    // the names that match no file, in list order
  std::size_t foundBeforeUnmatched = 0;  // names that matched before the first unmatched one
};
// Matches every name (a name without wildcards is looked up directly); a pattern's matches stand
// once for each time the pattern is named. A name equal to `kept` (the batch mode's "-" for
// standard input) stands among the files as it is.
FileListMatches matchFileList(const std::vector<std::string>& names, std::string_view kept = {});

// Whether the output path names one of the files (the same file, by device and inode): printing
// would destroy it. With `standardStreams`, "-" as the output is standard output and "-" among the
// files standard input, compared when they are open on regular files.
bool outputIsInput(const char* outputPath, const std::vector<std::string>& files,
                   bool standardStreams = false);
inline constexpr const char* OutputIsInputMessage = "The output file is one of the files to print.";

// Where a run starts: on the form, whose message says "set 'Overwrite' to YES" (or, for a file
// that holds text, that the print would replace it), or in the batch mode, which says "use
// --overwrite" and where "-" names standard input and standard output.
enum class RunFrom { Form, Batch };

// The check of the output path before a run, over the files to print: the message that refuses
// it, or empty. Only a new regular file is ever created and deleted here (to see that it can be):
// a device name, /dev/null, a FIFO or a link to one is left as it is, and so is an existing file,
// which the run replaces only once it has written the new one beside it. A read-only file is
// never touched, also not by root.
std::string outputProblem(const char* path, const std::vector<std::string>& files, bool overwrite,
                          RunFrom from);

// Whether the output path names an existing regular file that a run may replace (Overwrite).
bool outputReplaceable(const char* path);

extern const std::array<const char*, 2> SendToChoices;
extern const std::array<const char*, 3> StartFilesChoices;
extern const std::array<const char*, 2> FormfeedsChoices;
extern const std::array<const char*, 3> PrintSidesChoices;
// Entry 0 is "(blank)"; every other entry is the one code page 437 byte put between columns.
extern const std::array<const char*, 13> DividerChoices;
extern const std::array<const char*, 2> SplitAtChoices;
extern const std::array<const char*, 3> WrapMarkChoices;
extern const std::array<const char*, 3> DateFormatChoices;
extern const std::array<const char*, 3> FileLabelsChoices;
extern const std::array<const char*, 4> HighlightChoices;

// The byte the print run puts between columns for a divider choice: a blank for "(blank)".
unsigned char dividerCharacter(int columnDivider);

}  // namespace vellip
