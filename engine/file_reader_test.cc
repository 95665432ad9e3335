/*
 * Prints small inputs through the reader and compares the bytes sent with the rows expected, by
 * default on a sheet of two columns of five positions and three rows. Tables of cases pair an
 * input with its output, and a case's setup changes the shared printSettings before the input is
 * printed. Where forEachPollRate is used, the same case runs both byte by byte and in blocks.
 * Tests that need the job itself build a PrintJob over their own store and sink, and let it end
 * before they read the sink. Further tests generate long or mixed text and check what must hold
 * for any row, such as where its divider stands.
 */
#include "engine/file_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "engine/print_console.h"
#include "engine/print_job.h"
#include "engine/sheet_composer.h"
#include "testing/sheet_fixture.h"
#include "text/utf8.h"

namespace vellip {
namespace {

using testing::sheet;
using testing::TinyFormat;

class FileReader : public testing::EnginePrintTest {};

// One row of a table: setup runs first, then input is printed as a single file, and expected is
// the full output, padding and dividers included. The name goes into the failure trace.
struct Case {
  const char* name;
  std::function<void()> setup;
  std::string input;
  std::string expected;
};

// Stands for "no change of settings". A case needs a callable here, because calling an empty
// std::function throws.
void none() {}
// With splitting off, what goes past the column width is dropped instead of going on in a
// continuation row.
void splitOff() {
  printSettings.splitLongLines = 0;
}
void blankLinesOff() {
  printSettings.printBlankLines = 0;
}
void formfeedsIgnored() {
  printSettings.formfeeds = Ignored;
}

// Covers the layout rules on single-byte text. In the split case of eleven letters, rows of five,
// five and one follow. In the cut case with backspaces, f and g take no position, so three
// backspaces step from 5 to 2 and X lands over c.
TEST_F(FileReader, StoresLinesDownTheColumnsByTheirControlBytes) {
  // Inputs with a zero byte give std::string a length, since a plain literal would end at the
  // first zero. A hex escape followed by a letter from a to f is broken into two literals, or the
  // letter would be read as part of the escape. In "ab", three zeros, "cdef" the hidden c, d and e
  // still take positions, so f is the sixth and opens the continuation row.
  const Case cases[] = {
      {"lines fill the left column, then the right", none, "1\n2\n3\n4\n",
       sheet({"1    |4", "2    |", "3    |"})},
      {"CR LF ends a line like LF", none, "ab\r\ncd\r\n", sheet({"ab   |", "cd   |", "     |"})},
      {"a line of exactly the width", none, "abcde\nx\n", sheet({"abcde|", "x    |", "     |"})},
      {"split: the next character starts a continuation line", none, "abcdef\n",
       sheet({"abcde|", "f    |", "     |"})},
      {"split: 2W + 1 characters take three lines", none, "abcdefghijk\n",
       sheet({"abcde|", "fghij|", "k    |"})},
      {"cut: the rest of the line is dropped", splitOff, "abcdefgh\nxy\n",
       sheet({"abcde|", "xy   |", "     |"})},
      {"cut: backspaces bring the position back below the width", splitOff, "abcdefg\b\b\bX\n",
       sheet({"abcde\b\b\bX  |", "     |", "     |"})},
      {"blank lines dropped, their slots reused", blankLinesOff, "a\n\n   \nb\n",
       sheet({"a    |", "b    |", "     |"})},
      {"blank split part dropped", blankLinesOff, "       x\n", sheet({"  x  |", "     |", "     |"})},
      {"a backspace or carriage return keeps a line", blankLinesOff, " \b\n \r \n",
       sheet({" \b     |", "     \r     |", "     |"})},
      {"carriage return starts an overprint pass", none, "ABC\r___\n",
       sheet({"ABC  \r___  |", "     |", "     |"})},
      {"backspace at the start is ignored", none, "\bab\n", sheet({"ab   |", "     |", "     |"})},
      {"letter, backspace, underscore take one position", none, "a\b_\n",
       sheet({"a\b_    |", "     |", "     |"})},
      {"Ctrl-Z ends the text", none,
       "ab\x1A"
       "cd\n",
       sheet({"ab   |", "     |", "     |"})},
      {"a zero byte ends the printed text of its line", none, std::string("ab\0cd\n", 6),
       sheet({"ab   |", "     |", "     |"})},
      {"other control bytes print and take a position", none,
       "\x1B"
       "abcd\n",
       sheet({"\x1B"
              "abcd|",
              "     |", "     |"})},
      {"formfeed: on to the top of the next column", none, "a\fb\n", sheet({"a    |b", "     |", "     |"})},
      {"formfeed ignored", formfeedsIgnored, "a\fb\n", sheet({"ab   |", "     |", "     |"})},
      {"formfeed in the last column prints the sheet at once", none, "a\fb\fc\n",
       sheet({"a    |b", "     |", "     |"}) + sheet({"c    |", "     |", "     |"})},
      {"formfeed on an empty first row leaves that column blank", none, "1\n2\n3\n\fd\n",
       sheet({"1    |", "2    |", "3    |"}) + sheet({"d    |", "     |", "     |"})},
      {"a line end that fills the sheet", none, "1\n2\n3\n4\n5\n6\n7",
       sheet({"1    |4", "2    |5", "3    |6"}) + sheet({"7    |", "     |", "     |"})},
      {"cut: a zero byte past the width takes no position and hides the rest", splitOff,
       std::string("abcdefg\0\0\b\b\b\b\bX\n", 15), sheet({"abcde|", "     |", "     |"})},
      {"split: zero bytes take no position", none, std::string("ab\0\0\0cdef\n", 10),
       sheet({"ab   |", "f    |", "     |"})},
      {"split: a zero byte after a full line", none, std::string("abcde\0X\n", 8),
       sheet({"abcde|", "X    |", "     |"})},
  };
  // Byte by byte, as when every byte is polled, and in blocks between polls, as on the terminal.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    forEachPollRate([&] {
      // The setup is applied inside the callback, so each poll rate sets the case's settings for
      // itself before printing.
      c.setup();
      EXPECT_EQ(print({c.input}), c.expected);
    });
  }
}

// Overrides the choice of encoding the reader otherwise makes from the text: the bytes C3 A9 are
// valid UTF-8, yet under this setting they print as two characters.
void readAsCp437() {
  printSettings.fileEncoding = Cp437Encoding;
}
// Keeps decoding after an invalid byte. For E9, t, C3 A9 the output is E9, t, 82, whereas without
// this setting an invalid sequence in the first block makes the whole file single bytes.
void readAsUtf8() {
  printSettings.fileEncoding = Utf8Encoding;
}

// Checks that columns are kept by positions and not by input bytes: an accented letter is two
// bytes in and one position out, a wide character three bytes in and two positions out.
TEST_F(FileReader, Utf8TextGoesToThePrinterInCodePage437ByPositions) {
  // One backspace in the text over a wide character must become two on paper, as the character
  // went out as two question marks. For a wide character, backspace, "ab", backspace, underscore
  // the print head goes 2, 0, 2, 1, 2: letters stored over it step back by one again.
  const Case cases[] = {
      {"accents", none, "caf\u00e9\n", sheet({"caf\x82 |", "     |", "     |"})},
      {"box drawing", none, "\u250c\u2500\u2510\n", sheet({"\xDA\xC4\xBF  |", "     |", "     |"})},
      {"a wide character fills two positions", none, "abc\u65e5\n", sheet({"abc??|", "     |", "     |"})},
      {"split: a wide character across the edge goes to the next line", none, "abcd\u65e5x\n",
       sheet({"abcd |", "??x  |", "     |"})},
      {"cut: a wide character across the edge is dropped with the rest", splitOff, "abcd\u65e5x\nz\n",
       sheet({"abcd |", "z    |", "     |"})},
      {"no code page 437 form: a ? for each position", none, "\u0416\uff21\n",
       sheet({"???  |", "     |", "     |"})},
      {"a combining mark joins its letter", none, "e\u0301te\u0301\n",
       sheet({"\x82t\x82  |", "     |", "     |"})},
      {"a combining mark without a code page 437 pair takes nothing", none, "x\u0301y\n",
       sheet({"xy   |", "     |", "     |"})},
      {"a byte order mark takes nothing", none,
       "\xEF\xBB\xBF"
       "ab\n",
       sheet({"ab   |", "     |", "     |"})},
      {"a backspace steps back over an accented letter", none, "\u00e9\b_\n",
       sheet({"\x82\b_    |", "     |", "     |"})},
      {"one backspace steps back over a wide character", none, "\u65e5\b_\n",
       sheet({"??\b\b_    |", "     |", "     |"})},
      {"two backspaces step back over two wide characters", none, "\u65e5\u672c\b\b__\n",
       sheet({"????\b\b\b\b__   |", "     |", "     |"})},
      {"split: a backspace over a wide character carried to the next line", none, "abcd\u65e5\b_\n",
       sheet({"abcd |", "??\b\b_    |", "     |"})},
      {"a narrow character after a wide one takes one backspace", none, "\u65e5a\b_\n",
       sheet({"??a\b_  |", "     |", "     |"})},
      {"letters stored over a wide character take one backspace each", none, "\u65e5\bab\b_\n",
       sheet({"??\b\bab\b_   |", "     |", "     |"})},
      {"an overprint pass over accents", none, "\u00e9\u00e8\r__\n",
       sheet({"\x82\x8A   \r__   |", "     |", "     |"})},
      {"an invalid sequence in the first block: all of the file is code page 437", none,
       "\u00e9\nr\xE9\u00e9\n", sheet({"\xC3\xA9   |", "r\xE9\xC3\xA9 |", "     |"})},
      {"a sequence cut short by the end of the file", none, "ab\xC3",
       sheet({"ab\xC3  |", "     |", "     |"})},
      {"code page 437 bytes 0x80 to 0xFF pass unchanged", none, "\xDA\xC4\xBF\xE9\x82\n",
       sheet({"\xDA\xC4\xBF\xE9\x82|", "     |", "     |"})},
      {"so do the bytes of Latin-1 prose", none, "Caf\xE9\n\x93\xFC\xDF\x94\n",
       sheet({"Caf\xE9 |", "\x93\xFC\xDF\x94 |", "     |"})},
      {"--encoding=cp437 reads UTF-8 as bytes", readAsCp437, "\u00e9\n",
       sheet({"\xC3\xA9   |", "     |", "     |"})},
      {"--encoding=utf-8 takes each invalid byte as code page 437", readAsUtf8, "\xE9t\u00e9\n",
       sheet({"\xE9t\x82  |", "     |", "     |"})},
      {"blank lines: a line of marks only is blank", blankLinesOff, "\u0301\n\u00e9\n",
       sheet({"\x82    |", "     |", "     |"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    forEachPollRate([&] {
      c.setup();
      EXPECT_EQ(print({c.input}), c.expected);
    });
  }
}

// Prints a file for a page printer, which takes UTF-8 text, and answers what it was sent.
std::string printInUtf8(testing::TempDir& dir, testing::ScriptedConsole& console, const std::string& text,
                        const std::string& name = "page.txt") {
  StringSink out;
  // The store's size depends on the encoding as well as on the geometry, so it must be asked for
  // with the same encoding that the job's dialect names below.
  std::vector<char> store(charStoreSize(sheetGeometry, TextEncoding::Utf8));
  {
    // The job holds references to the store and the sink, and lives in a block of its own so that
    // it has ended before out.bytes is returned.
    PrintJob job(sheetGeometry, store.data(), out, console, PrinterDialect{.text = TextEncoding::Utf8});
    job.filePath = dir.write(name, text);
    printFile(job, printOptions[6]);
    // printFile can return with a sheet begun but not yet printed. It is sent here when a line is
    // complete or the current one holds something; a job with neither sends no sheet.
    if (job.lineIndex > 0 || job.linePos > 0) printSheet(job, printOptions[6]);
  }
  return out.bytes;
}

// The same layout rules for a printer that takes UTF-8: characters go out as themselves, while
// padding still goes by positions. A wide character alone in a column of five is followed by three
// spaces, not by two or four.
TEST_F(FileReader, APagePrinterGetsTheCharactersThemselvesInTheirColumns) {
  printSettings.columnDivider = 1;  // code page 437 0xB3, a vertical line
  // The byte E9 shows that single bytes are read by their surroundings: after the box bytes DA C4
  // it is a Greek theta, as in code page 437, and in "Caf" it is an accented e, as in
  // Windows-1252.
  const Case cases[] = {
      {"accents and box drawing", none, "caf\u00e9\n\u250c\u2500\u2510\n",
       sheet({"caf\u00e9 \u2502", "\u250c\u2500\u2510  \u2502", "     \u2502"})},
      {"a wide character takes two positions", none, "abc\u65e5\n",
       sheet({"abc\u65e5\u2502", "     \u2502", "     \u2502"})},
      {"split: a wide character across the edge goes to the next line", none, "abcd\u65e5\n",
       sheet({"abcd \u2502", "\u65e5   \u2502", "     \u2502"})},
      {"a combining mark stays, in no position of its own", none, "e\u0301x\n",
       sheet({"e\u0301x   \u2502", "     \u2502", "     \u2502"})},
      {"an overprint pass and a backspace", none, "\u00e9\b_\r\u00e8\n",
       sheet({"\u00e9\b_    \r\u00e8    \u2502", "     \u2502", "     \u2502"})},
      {"one backspace steps back over a wide character", none, "a\u65e5\b_\n",
       sheet({"a\u65e5\b\b_   \u2502", "     \u2502", "     \u2502"})},
      {"code page 437 bytes become their characters", none, "\xDA\xC4\xE9\n",
       sheet({"\u250c\u2500\u0398  \u2502", "     \u2502", "     \u2502"})},
      {"code page 437 box art stays code page 437", none, "\xC9\xCD\xBB\n\xBA\xB1\xBA\n\xC8\xCD\xBC\n",
       sheet({"\u2554\u2550\u2557  \u2502", "\u2551\u2592\u2551  \u2502", "\u255a\u2550\u255d  \u2502"})},
      {"Latin-1 prose is Windows-1252", none, "Caf\xE9\n\x93\xFC\xDF\x94\n",
       sheet({"Caf\u00e9 \u2502", "\u201c\u00fc\u00df\u201d \u2502", "     \u2502"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(printInUtf8(dir, console, c.input), c.expected);
  }
  // The heading: the name as it is, right-aligned by the positions it takes.
  printSettings.sheetHeadings = 1;
  // A width of 120 leaves room for the directory's path, the name and both dates on one heading
  // row.
  useFormat({.sheetWidth = 120});
  std::string out = printInUtf8(dir, console, "x\n", "r\u00e9sum\u00e9 \u65e5.txt");
  std::size_t end = out.find("\r\n");
  ASSERT_NE(end, std::string::npos);
  EXPECT_NE(out.substr(0, end).find("/r\u00e9sum\u00e9 \u65e5.txt, filed "), std::string::npos) << out;
  // Measured in positions. The two accented letters take two bytes each and the wide character
  // three bytes for two positions, so the row's size in bytes is larger than 120.
  EXPECT_EQ(textWidth(out.substr(0, end)), 120);
}

// Places a character and then an invalid sequence around the end of the reader's first block of
// 65536 bytes, where the encoding has been chosen and a sequence can be split between two reads.
TEST_F(FileReader, Utf8IsDecidedFromTheFirstBlockAndReadAcrossBlocks) {
  useFormat({.sheetWidth = 161, .sheetLength = 66});
  std::string ascii;
  while (ascii.size() < 65535) ascii += std::string(79, 'a') + "\n";
  // 65535 is 819 lines of 80 bytes and 15 letters more, so the cut leaves a line open and the
  // accented letter follows an "a" directly. The searches below for "a" and that letter rely on
  // it.
  ascii.resize(65535);  // the next character's two bytes stand on both sides of the first block's end
  std::string out = print({ascii + "\u00e9\n"});
  EXPECT_NE(out.find("a\x82"), std::string::npos);
  // C3 is the first byte of the letter in UTF-8. Were the two halves not joined across the blocks,
  // it would go out as it is.
  EXPECT_EQ(out.find('\xC3'), std::string::npos);

  // Past the first block an invalid sequence turns the rest of the file to single bytes, as they
  // are for a printer; for the page printer Windows-1252 unless what follows looks like code page 437.
  out = print({ascii + "\u00e9\xE9\n\u00e9\n"});
  // The accented letter before the invalid E9 is still converted, and E9 goes out unchanged. On
  // the next line the same letter stays as its two bytes C3 A9, because the text is taken as
  // single bytes by then.
  EXPECT_NE(out.find("a\x82\xE9"), std::string::npos);
  EXPECT_NE(out.find("\xC3\xA9"), std::string::npos);
  out = printInUtf8(dir, console, ascii + "\u00e9\xE9\n\u00e9\n");
  EXPECT_NE(out.find("a\u00e9\u00e9 "), std::string::npos);
  EXPECT_NE(out.find("\u00c3\u00a9"), std::string::npos) << "after the sequence the bytes are single";
  // Here the invalid sequence starts a run of box-drawing bytes, so the rest is taken as code page
  // 437 and not as Windows-1252.
  out = printInUtf8(dir, console, ascii + "\u00e9\xC9\xCD\xBB\n");
  EXPECT_NE(out.find("a\u00e9\u2554\u2550\u2557 "), std::string::npos);
}

TEST_F(FileReader, RowsOfMixedScriptsKeepTheirColumns) {
  useFormat({.sheetWidth = 23, .sheetLength = 6});  // columns of 11
  std::string text;
  for (int i = 0; i < 40; ++i) {
    // Zero to six leading letters move the wide characters along the edge at position 11. With
    // six, the third wide character would cover positions 10 and 11, counted from 0, and so
    // straddle it.
    text += std::string(static_cast<std::size_t>(i % 7), 'x') +
            "\u65e5\u672c\u8a9e caf\u00e9 \u2502\u2500\u0416\n";
  }
  for (std::int16_t split : {1, 0}) {
    SCOPED_TRACE(split);
    printSettings.splitLongLines = split;
    std::string out = print({text});
    for (std::size_t at = 0, end; (end = out.find("\r\n", at)) != std::string::npos; at = end + 2) {
      std::string row = out.substr(at, end - at);
      // A later sheet's first row starts after the formfeed that ended the sheet before. It
      // belongs to no column, so it is taken off before positions are counted.
      if (!row.empty() && row[0] == '\f') row.erase(0, 1);
      // The byte offset equals the position here, as this printer gets one byte per position. The
      // vertical line in the text goes out as code page 437 B3, so the first "|" found is the
      // divider.
      ASSERT_EQ(row.find('|'), 11u) << row;
      ASSERT_LE(row.size(), 23u) << row;
    }
  }
}

TEST_F(FileReader, TabsGoOnAtTheNextMultipleOfEight) {
  useFormat({.sheetWidth = 41});  // columns of 20
  std::string pad10(10, ' ');
  // A tab at position 7 goes on at 8 and fills one space; a tab at position 8 goes on at 16 and
  // fills eight.
  EXPECT_EQ(print({"\tx\nabcdefg\tx\nabcdefgh\tx\n"}),
            sheet({"        x" + std::string(11, ' ') + "|", "abcdefg x" + std::string(11, ' ') + "|",
                   "abcdefgh        x" + std::string(3, ' ') + "|"}));
  // On characters, not bytes: an accented letter and a wide character.
  EXPECT_EQ(print({"\u00e9\tx\n\u65e5\tx\n"}),
            sheet({"\x82       x" + std::string(11, ' ') + "|", "??      x" + std::string(11, ' ') + "|",
                   pad10 + pad10 + "|"}));
  // After a zero byte at position 7 the tab still goes on at 8; the split shows where.
  SetUp();
  useFormat({.sheetWidth = 41});
  // The letters and the tab bring the line to position 8, hidden by the zero byte. Twelve of the
  // fifteen digits fill positions 8 to 19, so the continuation row starts with "345". Had the zero
  // byte counted as a position, the tab would have gone on at 16 and left more digits over.
  EXPECT_EQ(print({std::string("abcdefg\0\t123456789012345\n", 25)}),
            sheet({"abcdefg" + std::string(13, ' ') + "|", "345" + std::string(17, ' ') + "|",
                   std::string(20, ' ') + "|"}));
}

// Runs several files after each other under each Start files setting. "abc" with three backspaces
// steps back to the line's start and still has text to print, so a position of 0 does not mean an
// empty line. A lone carriage return or backspace, in contrast, sends nothing.
TEST_F(FileReader, StartFilesModes) {
  struct ModeCase {
    const char* name;
    std::int16_t startFiles;
    // An initializer_list does not own its strings. They live as long as the array because it is
    // initialized directly with braces; a ModeCase copied out of it would not keep them alive.
    std::initializer_list<std::string> files;
    std::string expected;
  } cases[] = {
      {"continuous: the next file follows on the next row",
       Continuous,
       {"a\n", "b\n"},
       sheet({"a    |", "b    |", "     |"})},
      {"continuous: a last line without line end goes on",
       Continuous,
       {"a", "b\n"},
       sheet({"ab   |", "     |", "     |"})},
      {"new column: each file at the top of a column",
       NewColumn,
       {"a\n", "b\n"},
       sheet({"a    |b", "     |", "     |"})},
      {"new column: an empty file still moves on a column",
       NewColumn,
       {""},
       sheet({"     |", "     |", "     |"})},
      {"new sheet: each file on its own sheet, an empty one sends none",
       NewSheet,
       {"a\n", "", "b\n"},
       sheet({"a    |", "     |", "     |"}) + sheet({"b    |", "     |", "     |"})},
      {"new sheet: empty files send nothing", NewSheet, {"", ""}, ""},
      {"new sheet: a file ending in a carriage return or backspaces keeps its text",
       NewSheet,
       {"abc\r", "abc\b\b\b", "\r"},
       sheet({"abc  \r     |", "     |", "     |"}) + sheet({"abc\b\b\b     |", "     |", "     |"})},
      {"continuous: the last text after a carriage return is sent",
       Continuous,
       {"abc\r"},
       sheet({"abc  \r     |", "     |", "     |"})},
      {"continuous: a lone carriage return, backspace or zero byte sends no sheet",
       Continuous,
       {"\r", std::string("\b\0", 2)},
       ""},
      {"continuous: empty files send nothing", Continuous, {"", ""}, ""},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    printSettings.startFiles = c.startFiles;
    EXPECT_EQ(print(c.files), c.expected);
  }
}

// Where the divider of a row lands on paper, the print head moved by every byte before it.
int dividerColumn(const std::string& row) {
  int head = 0;
  for (char c : row) {
    if (c == '|') return head;
    // Overprinting is followed as paper would show it: for "abcde", a carriage return and "_____"
    // the head goes to 5, back to 0 and to 5 again, so a divider after it stands at 5 although it
    // is byte 11 of the row.
    head = c == '\r' ? 0 : c == '\b' ? head - 1 : head + 1;
  }
  // A row without a divider gives -1, which cannot pass for a column, so expectAligned fails on
  // it.
  return -1;
}

// Requires the divider at position 5 in each complete row, which fits the default format alone. A
// failed ASSERT leaves this function and not the test that called it.
void expectAligned(const std::string& out) {
  for (std::size_t at = 0, end; (end = out.find("\r\n", at)) != std::string::npos; at = end + 2) {
    std::string row = out.substr(at, end - at);
    if (!row.empty() && row[0] == '\f') row.erase(0, 1);
    ASSERT_EQ(dividerColumn(row), 5) << row;
  }
}

TEST_F(FileReader, CrowdedLinesNeverOverflowTheStore) {
  // The store holds 2 x 30 bytes. A million overstrikes on one line go on over continuation
  // lines and sheets, every row keeping its columns; the lines after it are not lost.
  std::string crowded;
  for (int i = 0; i < 1000000; ++i) crowded += "a\b";
  std::string out = print({crowded + "\nb\n" + std::string(1000000, '\b') + "c\n"});
  // The input is two million bytes of letter and backspace pairs. The limit of four times that
  // keeps the padding and dividers of the added rows and sheets from growing out of proportion.
  EXPECT_LT(out.size(), 4 * crowded.size());
  EXPECT_TRUE(out.starts_with("a\ba\ba\b")) << out.substr(0, 100);
  EXPECT_NE(out.find("b    |"), std::string::npos);
  EXPECT_NE(out.find("c    |"), std::string::npos);
  expectAligned(out);

  std::string underlined;  // lines of text with two more passes each take more than twice W
  // Each line takes 17 bytes, three passes of five and two carriage returns. Six lines make 102
  // bytes, more than the store of 60, so they cannot all wait for one sheet.
  for (int i = 0; i < 6; ++i) underlined += "abcde\r_____\r-----\n";
  out = print({underlined});
  std::size_t lines = 0;
  // Stepping on by one after a match keeps find from returning the same place again.
  for (std::size_t at = 0; (at = out.find("abcde\r_____\r-----", at)) != std::string::npos; ++at) ++lines;
  EXPECT_EQ(lines, 6u);  // none lost: the sheet was printed early
  expectAligned(out);
}

// A sheet printed early because the store is full: the line being stored goes on at the top of
// the next sheet at the position it had, so that it never grows past its column's width. (Lines
// of one character fill a store of two bytes per character before their sheet is full.)
TEST_F(FileReader, ALineCarriedToTheNextSheetKeepsItsPosition) {
  // Gives three columns of one position and nine rows, 27 line slots in all.
  useFormat({.columnsChoice = 1, .sheetWidth = 3, .sheetLength = 9, .gutterWidth = 0});
  std::string text;
  for (int i = 0; i < 25; ++i) text += "x\n";
  const std::string out = print({text + "yz"});
  // The 25 lines before use up the store, so y opens the next sheet although two slots were left.
  // As y fills its column of one position, z must take the next row; a position lost in the move
  // would put both letters side by side.
  EXPECT_NE(out.find("\fy| |\r\nz| |\r\n"), std::string::npos) << out;
}

// The sheet printed early keeps its rows as wide as the columns, its last line as well, though
// the line carried over stood right after it in the store (found by the print fuzzer).
TEST_F(FileReader, ASheetPrintedEarlyKeepsItsRowsWidths) {
  useFormat({.columnsChoice = 1, .sheetWidth = 3, .sheetLength = 9, .gutterWidth = 0});
  printSettings.splitLongLines = 1;
  // In columns of one position the 30 letters make 30 rows, more than the first sheet can take.
  const std::string out = print({std::string(30, 'p')});
  const std::string first = out.substr(0, out.find('\f') + 1);
  // The first sheet holds 25 letters, nine, nine and seven down its three columns. The last two
  // rows must end at the second divider, without a letter that was already carried to the next
  // sheet.
  EXPECT_EQ(first, sheet({"p|p|p", "p|p|p", "p|p|p", "p|p|p", "p|p|p", "p|p|p", "p|p|p", "p|p|", "p|p|"}))
      << first;
}

TEST_F(FileReader, GeometriesBeyondAThousandLineSlots) {
  useFormat({.sheetWidth = 21, .sheetLength = 600});  // 2 x 600 lines: 1201 slots
  std::string text;
  for (int i = 0; i < 1300; ++i) text += std::to_string(i) + "\n";
  std::string out = print({text});
  // The left column holds 0 to 599 and the right one 600 to 1199, so 599 and 1199 share the last
  // row and 1200 opens the next sheet. A line number mixed up anywhere before would break one of
  // these pairs.
  EXPECT_NE(out.find("599       |1199"), std::string::npos);
  EXPECT_NE(out.find("\f1200 "), std::string::npos);
}

TEST_F(FileReader, HeadingNamesTheFileAsTypedWithItsDate) {
  printSettings.sheetHeadings = 1;
  // Brackets stand in for the underscore codes, so that the start and the end of the heading can
  // be found in the output.
  std::strcpy(printOptions[6].underscoreOnCodes, "[");
  std::strcpy(printOptions[6].underscoreOffCodes, "]");
  useFormat({.sheetWidth = 120});
  std::string path = dir.write("Mixed.Case", "x\n");
  std::tm filed{};
  // tm counts years from 1900 and months from 0, so 103 and 1 are February 2003, which the heading
  // writes as 02/03/03.
  filed.tm_year = 103, filed.tm_mon = 1, filed.tm_mday = 3, filed.tm_hour = 4, filed.tm_min = 5,
  filed.tm_sec = 6;
  // A negative value lets mktime work out daylight saving time, so that the time reads 04:05:06 in
  // whatever time zone the test runs.
  filed.tm_isdst = -1;
  utimbuf times{std::mktime(&filed), std::mktime(&filed)};
  ASSERT_EQ(utime(path.c_str(), &times), 0);
  std::string out = printFiles({path});
  std::string heading = path + ", filed 02/03/03 04:05:06, printed ";
  std::size_t at = out.find(heading);
  ASSERT_NE(at, std::string::npos) << out;
  EXPECT_EQ(out.substr(0, 1), "[");
  std::size_t end = out.find("]\r\n");
  // The opening bracket is byte 0 and the heading's 120 characters are bytes 1 to 120, which puts
  // the closing bracket at 121.
  EXPECT_EQ(end, 121u);  // right-aligned in the sheet width of 120
  EXPECT_EQ(out.substr(end - 9, 9), ", sheet 1");
  EXPECT_EQ(out.substr(1, at - 1), std::string(at - 1, ' '));
}

TEST_F(FileReader, HeadingAndMessagesNameAUtf8FileAsCharacters) {
  printSettings.sheetHeadings = 1;
  std::strcpy(printOptions[6].underscoreOnCodes, "[");
  std::strcpy(printOptions[6].underscoreOffCodes, "]");
  useFormat({.sheetWidth = 120});
  const std::string name = "r\xC3\xA9sum\xC3\xA9 \xE6\x97\xA5.txt";
  std::string path = dir.write(name, "x\n");
  std::string out = printFiles({path});
  // The heading gives the wide character a single question mark, where the text of a file gives it
  // two.
  std::string shown = path.substr(0, path.size() - name.size()) + "r\x82sum\x82 ?.txt, filed ";
  EXPECT_NE(out.find(shown), std::string::npos) << out;
  EXPECT_EQ(out.find("]\r\n"), 121u);  // right-aligned in the sheet width by the positions taken
  // The console gets the name as it is on disk, and shows it as it can.
  EXPECT_NE(std::find(console.log.begin(), console.log.end(), "prompt: " + path + ":"), console.log.end());
}

// A name's control bytes and controls of bidirectional text show in the heading, the prompt and an
// alert by their visible forms, so that "a", U+202E, "b.txt" cannot pass for "ab.txt".
TEST_F(FileReader, HeadingPromptAndAlertShowTheControlsOfANameVisibly) {
  printSettings.sheetHeadings = 1;
  useFormat({.sheetWidth = 120});
  const std::string path = dir.write("a\u202Eb\x1b.txt", "x\n");
  const std::string shown = dir / "a<U+202E>b^[.txt";
  // The second path names a file that was never written, so that the run also raises an alert with
  // a bidirectional control in the name.
  std::string out = printFiles({path, dir / "gone\u2066"});
  EXPECT_NE(out.find(shown + ", filed "), std::string::npos) << out;
  EXPECT_NE(std::find(console.log.begin(), console.log.end(), "prompt: " + shown + ":"), console.log.end());
  EXPECT_NE(
      std::find(console.log.begin(), console.log.end(), "alert: Can't find file " + dir / "gone<U+2066>"),
      console.log.end());
}

// Opening and reading can each fail: a missing path and a path below a plain file fail at the
// open, while the directory brings the alert for a file that could not be read to its end.
TEST_F(FileReader, AFileThatCannotBeReadIsReportedWithAnAlert) {
  struct Unreadable {
    std::string path, alert;
  } cases[] = {
      // A file gone since the list was matched cannot be found; one that is there cannot be opened.
      {dir / "vanished", "alert: Can't find file " + dir / "vanished"},
      {dir.write("plain", "") + "/below",
       "alert: Can't open file " + dir / "plain/below" + ": Not a directory"},
      {dir.makeDirectory("a-directory"), "alert: Can't read all of file " + dir / "a-directory"},
  };
  for (const Unreadable& c : cases) {
    console.log.clear();
    StringSink out;
    std::vector<char> store(charStoreSize(sheetGeometry, TextEncoding::Cp437));
    {
      PrintJob job(sheetGeometry, store.data(), out, console);
      job.filePath = c.path;
      // False says that no stop was confirmed, not that the file was read. The failure itself
      // shows in troubleReported and in the alert.
      EXPECT_FALSE(printFile(job, printOptions[6]));
      EXPECT_TRUE(job.troubleReported);
      EXPECT_EQ(job.lineIndex, 0);
    }
    // Checked after the job has ended, so it also covers what ending a job might send.
    EXPECT_EQ(out.bytes.size(), 0u);
    EXPECT_EQ(console.log.back(), c.alert);
  }
}

// A Ctrl-Z ends the text and a zero byte the printed text of its line, as before; each file whose
// text is not all printed is told once, with where the Ctrl-Z stands, the bytes after it and the
// lines cut.
TEST_F(FileReader, TextLeftOutAfterACtrlZOrAZeroByteIsToldOncePerFile) {
  using namespace std::string_literals;
  // An endOfText of -1 means that no Ctrl-Z left bytes out, while 0 is a real place, the file's
  // first byte. A line counts as cut only if text that would have printed on it follows the zero
  // byte: of five lines with zeros in "several lines", "xy" and the one of zeros alone do not
  // count, which leaves 3.
  struct LeftOutCase {
    const char* name;
    std::function<void()> setup;
    std::string input;
    std::int64_t endOfText, bytesAfterEnd, linesCut;  // all 0 or less: nothing told
  } cases[] = {
      {"a clean file", none, "abc\ndef\n", -1, 0, 0},
      {"a Ctrl-Z mid-file", none,
       "abc\x1A"
       "def\nline2\n",
       3, 10, 0},
      {"a Ctrl-Z at the last byte leaves nothing out", none, "abc\n\x1A", -1, 0, 0},
      {"a Ctrl-Z as the first byte", none, "\x1A\n", 0, 1, 0},
      {"zero bytes on several lines", none, "ab\0cd\nxy\0\nq\0\0\0r\n\0z\n\0\0\n"s, -1, 0, 3},
      {"a zero before a carriage return and line feed cuts nothing", none, "ab\0\r\ncd\0\rxy\n"s, -1, 0, 1},
      {"two runs of zeros on a line count once", none, "a\0b\0c\0\n"s, -1, 0, 1},
      {"a zero on the file's last line", none, "x\nab\0c"s, -1, 0, 1},
      {"a zero at the file's end cuts nothing", none, "x\nab\0"s, -1, 0, 0},
      {"a zero before a formfeed that starts a column", none, "a\0\fb\n"s, -1, 0, 0},
      {"a zero before a formfeed that is ignored", formfeedsIgnored, "a\0\fb\n"s, -1, 0, 1},
      {"split: a zero on a continuation row", none, "abcdefg\0h\n"s, -1, 0, 1},
      {"cut: a zero past the edge cuts nothing more", splitOff, "abcdefg\0h\n"s, -1, 0, 0},
      {"both", none,
       "a\0b\nc\n\x1A"s
       "rest",
       6, 4, 1},
      {"a zero just before the Ctrl-Z", none,
       "a\0\x1A"s
       "b",
       2, 1, 0},
  };
  for (const LeftOutCase& c : cases) {
    SCOPED_TRACE(c.name);
    forEachPollRate([&] {
      c.setup();
      const std::string before = print({c.input});
      // Nothing was left out, so there must be no record at all, not one with zero counts.
      if (c.endOfText < 0 && c.linesCut == 0) {
        EXPECT_TRUE(console.leftOut.empty());
        return;
      }
      ASSERT_EQ(console.leftOut.size(), 1u);
      const TextLeftOut& told = console.leftOut[0];
      EXPECT_EQ(told.file, dir / "f0");
      EXPECT_EQ(told.endOfText, c.endOfText);
      EXPECT_EQ(told.bytesAfterEnd, c.bytesAfterEnd);
      EXPECT_EQ(told.linesCut, c.linesCut);
    });
  }
  // Past the first block, and for each file of the run.
  SetUp();
  console.leftOut.clear();
  std::string lines;
  while (lines.size() < 100000) lines += "a line\n";
  // The Ctrl-Z lies beyond the first 65536 bytes, so its place must be counted from the start of
  // the file and not of a block. The clean file in the middle leaves no record, which makes the
  // third file's record the second one.
  print({lines + "\x1A" + "tail\n", "clean\n", "x\0y\n"s});
  ASSERT_EQ(console.leftOut.size(), 2u);
  EXPECT_EQ(console.leftOut[0].file, dir / "f0");
  EXPECT_EQ(console.leftOut[0].endOfText, static_cast<std::int64_t>(lines.size()));
  EXPECT_EQ(console.leftOut[0].bytesAfterEnd, 5);
  EXPECT_EQ(console.leftOut[1].file, dir / "f2");
  EXPECT_EQ(console.leftOut[1].linesCut, 1);
}

// Standard input through a pipe: the bytes after the Ctrl-Z are read to its end to be counted; a
// stop signal while they are read stops the run, and nothing is told.
TEST_F(FileReader, TheRestOfAPipeAfterACtrlZIsCountedUnlessAStopComes) {
  for (bool signalled : {false, true}) {
    SCOPED_TRACE(signalled ? "a stop signal" : "no stop");
    const std::string fifo = dir / ("pipe" + std::to_string(signalled));
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int writer = open(fifo.c_str(), O_RDWR);  // so that opening it to read does not wait
    const std::string text =
        "ab\x1A"
        "cdef" +
        std::string(200000, 'x');
    // The 200007 bytes are more than a pipe usually holds, so the write waits for the reader.
    // Written from the test's own thread, it could wait forever.
    std::thread feed([&] {
      EXPECT_EQ(write(writer, text.data(), text.size()), static_cast<ssize_t>(text.size()));
      // The reader meets the end of the pipe only when no writer has it open, and this descriptor
      // is the one writer.
      close(writer);
    });
    ASSERT_NE(std::freopen(fifo.c_str(), "rb", stdin), nullptr);
    console.leftOut.clear();
    console.signalled = signalled;
    console.rate.bytes = 1000;
    StringSink out;
    std::vector<char> store(charStoreSize(sheetGeometry, TextEncoding::Cp437));
    {
      PrintJob job(sheetGeometry, store.data(), out, console);
      // The answer tells whether the run was stopped, so it must equal the signal set for this
      // round.
      EXPECT_EQ(printStandardInput(job, printOptions[6]), signalled);
    }
    if (signalled) {
      EXPECT_TRUE(console.leftOut.empty());
      char rest[4096];  // what the run left unread, so that the writer ends
      while (std::fread(rest, 1, sizeof rest, stdin) > 0) {
      }
    } else {
      ASSERT_EQ(console.leftOut.size(), 1u);
      EXPECT_EQ(console.leftOut[0].file, StandardInputName);
      EXPECT_EQ(console.leftOut[0].endOfText, 2);
      // The three bytes not counted are a, b and the Ctrl-Z itself.
      EXPECT_EQ(console.leftOut[0].bytesAfterEnd, static_cast<std::int64_t>(text.size()) - 3);
    }
    feed.join();
  }
  // The stream was reopened for the whole process, so it is pointed away from the pipe for
  // whatever runs next.
  ASSERT_NE(std::freopen("/dev/null", "rb", stdin), nullptr);
}

TEST(TextLeftOut, NoticesNameTheFileAsMessagesDoAndCount) {
  // Each case gives both the full notices and the brief for a row of 79 characters. With a Ctrl-Z
  // and cut lines together there are two notices, but the brief tells of the Ctrl-Z alone. In the
  // last case three dots, 43 letters of the name and 33 characters of message make exactly 79.
  struct NoticeCase {
    TextLeftOut leftOut;
    std::vector<std::string> notices;
    std::string brief;
  } cases[] = {
      {{.file = "a.txt", .endOfText = 3, .bytesAfterEnd = 10},
       {"a.txt: its text ends at the Ctrl-Z at byte 3; the 10 bytes after it are not printed."},
       "a.txt: the 10 bytes after the Ctrl-Z at byte 3 are not printed."},
      {{.file = "a.txt", .endOfText = 0, .bytesAfterEnd = 1},
       {"a.txt: its text ends at the Ctrl-Z at byte 0; the 1 byte after it is not printed."},
       "a.txt: the 1 byte after the Ctrl-Z at byte 0 is not printed."},
      {{.file = "b\x1B.bin", .linesCut = 1},
       {"b^[.bin: 1 line is cut at a zero byte; the rest of it is not printed."},
       "b^[.bin: 1 line is cut at a zero byte."},
      {{.file = "c", .endOfText = 40, .bytesAfterEnd = 2000000, .linesCut = 120},
       {"c: its text ends at the Ctrl-Z at byte 40; the 2000000 bytes after it are not printed.",
        "c: 120 lines are cut at a zero byte; the rest of each is not printed."},
       "c: the 2000000 bytes after the Ctrl-Z at byte 40 are not printed."},
      {{.file = "/a/long/path/to/" + std::string(80, 'n'), .linesCut = 7},
       {"/a/long/path/to/" + std::string(80, 'n') +
        ": 7 lines are cut at a zero byte; the rest of each is not printed."},
       "..." + std::string(43, 'n') + ": 7 lines are cut at a zero byte."},
  };
  for (const NoticeCase& c : cases) {
    SCOPED_TRACE(c.leftOut.file);
    EXPECT_EQ(leftOutNotices(c.leftOut), c.notices);
    EXPECT_EQ(leftOutBrief(c.leftOut, 79), c.brief);
    EXPECT_LE(leftOutBrief(c.leftOut, 79).size(), 79u);
  }
}

TEST_F(FileReader, AnyBytesUnderAnySettingsPrintWithoutHarm) {
  std::string bytes;
  std::uint32_t seed = 12345;
  for (int i = 0; i < 20000; ++i) {
    // Unsigned arithmetic wraps, so the fixed seed gives the same bytes in each run and a failure
    // can be repeated. The top byte is taken because the low bits of such a generator repeat after
    // short periods.
    seed = seed * 1103515245u + 12345u;
    bytes += static_cast<char>(seed >> 24);
  }
  for (std::int16_t choice = 0; choice < 3; ++choice) {
    // The four bits of flags choose splitting, blank lines, formfeeds and part of the Start files
    // setting, so 16 rounds try their combinations for each choice of columns.
    for (int flags = 0; flags < 16; ++flags) {
      SetUp();
      useFormat({.columnsChoice = choice, .sheetWidth = 17, .sheetLength = 7, .verticalGap = 1});
      printSettings.splitLongLines = flags & 1;
      printSettings.printBlankLines = (flags >> 1) & 1;
      printSettings.formfeeds = (flags >> 2) & 1;
      // The fourth bit gives 0 or 1, and an odd choice adds 1, so the values 0 to 2 all occur.
      printSettings.startFiles = static_cast<std::int16_t>((flags >> 3) + choice % 2);
      // The second file is the same text seven bytes on, so its bytes meet the columns at other
      // places.
      std::string out = print({bytes, bytes.substr(7)});
      EXPECT_FALSE(out.empty());
      EXPECT_FALSE(report.troubleReported);
    }
  }
}

// Plain lines are stored in bulk and plain rows written in place; what they send is what the
// run sends where it reads and writes byte by byte (a poll after every byte). The text crosses
// the reader's 64 KiB blocks and the polls' countdown at many places: lines of every length around
// the column width, blank ones, tabs, passes, looks, UTF-8 and zero bytes among them.
TEST_F(FileReader, LinesReadInBulkPrintAsReadByteByByte) {
  std::string text;
  std::uint32_t seed = 7;
  // The zero byte is built by count, since a string made from the literal would be empty.
  const std::string pieces[] = {
      "\t", " ", "\r_", "\b", "\x1b[1m", "\x1b[0m", "\xc3\xa9", "\f", std::string(1, '\0')};
  while (text.size() < 3 * 65536) {
    seed = seed * 1103515245u + 12345u;
    // Lengths run from 0 to 25 around the column width of 20, so there are blank lines, lines that
    // fit, lines of exactly the width and lines that must be split or cut.
    const std::uint32_t length = (seed >> 16) % 26;
    for (std::uint32_t i = 0; i < length; ++i) text += static_cast<char>('a' + (seed >> (i % 16)) % 26);
    if ((seed >> 8) % 16 == 0) text += pieces[(seed >> 4) % std::size(pieces)];
    text += '\n';
  }
  struct Setting {
    const char* name;
    std::function<void()> setup;
  } settings[] = {
      {"as set up", none},
      {"cut", splitOff},
      {"blank lines dropped", blankLinesOff},
      {"split at words", [] { printSettings.splitAt = AtWords; }},
      {"line numbers", [] { printSettings.lineNumbers = 1; }},
      {"line numbers, blank lines dropped",
       [] {
         printSettings.lineNumbers = 1;
         printSettings.printBlankLines = 0;
       }},
      {"terminal looks", [] { printSettings.terminalLooks = 1; }},
      {"UTF-8", [] { printSettings.fileEncoding = Utf8Encoding; }},
  };
  for (const Setting& setting : settings) {
    std::vector<std::string> sent;  // byte by byte, then in bulk
    forEachPollRate([&] {
      useFormat({.sheetWidth = 41, .sheetLength = 20});  // two columns of 20
      setting.setup();
      // Leaving out five bytes moves the second copy's lines against the block ends and the polls.
      sent.push_back(print({text, text.substr(5)}));
    });
    ASSERT_EQ(sent.size(), 2u);
    // Makes sure there is output to compare, as two empty results would be equal as well.
    EXPECT_GT(sent[0].size(), text.size()) << setting.name;
    // The comparison is made inside EXPECT_TRUE, so a failure names the setting and does not print
    // both outputs, each longer than the 192 KiB of text.
    EXPECT_TRUE(sent[0] == sent[1]) << setting.name;
  }
}

}  // namespace
}  // namespace vellip
