// The file reader: reads one file byte by byte into the line store, line after line down a
// column and column after column across the sheet. It interprets line ends, carriage returns
// (overprint passes), backspaces, tabs, formfeeds and Ctrl-Z, applies the column width (long
// lines split or cut), drops blank lines when asked, and has each full sheet printed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vellip {

struct TextLeftOut;
struct PrintJob;
struct PrintOption;

// The alert for a file that could not be opened (the open's errno): a file gone since the list was
// matched cannot be found; any other cannot be opened, for the reason the system gives.
std::string cantOpenAlert(int error, const std::string& path);

// What standard error and the print server's log say of text left out: a notice for the bytes after
// the Ctrl-Z, one for the lines cut at a zero byte, each naming the file as messages do.
std::vector<std::string> leftOutNotices(const TextLeftOut& leftOut);
// The same in brief, for a row of `room` characters (the screen's message row): the bytes after the
// Ctrl-Z when there are any, else the lines cut, the name cut from the left so that the whole fits.
std::string leftOutBrief(const TextLeftOut& leftOut, std::size_t room);

// Reads the file named by the job's filePath into the store and applies the Start files
// setting. A file that cannot be read is skipped with an alert. Answers whether a stop has been
// confirmed.
bool printFile(PrintJob& job, const PrintOption& option);

// The name standard input goes by in headings and messages.
inline constexpr const char* StandardInputName = "(standard input)";

// Reads standard input (or the copy of it in `in`) as printFile reads a file; its date is the
// date of printing, unless the job's origin names it and its dates.
bool printStandardInput(PrintJob& job, const PrintOption& option, std::FILE* in = stdin);

// Stores one printing byte under the column width rule.
void storeChar(unsigned char byte, PrintJob& job, const PrintOption& option);

// The lines of a file as its numbers count them (up to an end-of-text mark); 0 when it cannot be
// read.
std::int64_t lineCount(const std::string& path);

// Sets up the run's line numbers and wrap mark from the print settings: the number field as wide
// as `mostLines` needs, at least 4. Neither when the column is too narrow to hold text beside them.
void prepareListing(PrintJob& job, std::int64_t mostLines);

// Sets up the date of printing (printedAt) as the headings write it, and whether the run's
// `fileCount` files get labels.
void prepareHeadings(PrintJob& job, std::size_t fileCount);
// Whether the run's heading or footer writes the count of sheets.
bool countsSheets(const PrintJob& job);

}  // namespace vellip
