#include "render/stream_interpreter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vellip {
namespace {

using namespace std::string_literals;

// A page as text: its rows in UTF-8, and beside each a row of marks (u underline, b bold,
// B both), trailing blanks dropped; overstrikes as "row:column:character".
struct PageText {
  // Rows and marks have one entry per page row, also for a blank row, so they stay equally long;
  // overstrikes are one flat list for the page.
  std::vector<std::string> rows, marks, overstrikes;
  bool operator==(const PageText&) const = default;
};

std::string utf8(char32_t c) {
  std::string out;
  appendUtf8(out, c);
  return out;
}

// A row of nothing but blanks becomes an empty string, so blank cells at the end of a row can't be
// told from cells that were never printed.
std::string trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The page is turned into text within the call, so the collector keeps no reference to the
// interpreter's page.
struct Collector : PageSink {
  std::vector<PageText> pages;
  void pageDone(const Page& page) override {
    PageText text;
    for (int r = 0; r < page.rowCount(); ++r) {
      std::string row, marks;
      for (const Cell& c : page.row(r).cells) {
        row += utf8(c.character);
        // The wide mark goes first and hides underline and bold on such a cell; B has to be asked
        // before u and b, or a cell with both would show only one of them.
        marks += c.wide ? 'w' : c.underline && c.bold ? 'B' : c.underline ? 'u' : c.bold ? 'b' : ' ';
      }
      text.rows.push_back(trimmed(row));
      text.marks.push_back(trimmed(marks));
      for (const Overstrike& o : page.row(r).overstrikes)
        text.overstrikes.push_back(std::to_string(r) + ":" + std::to_string(o.column) + ":" +
                                   utf8(o.cell.character));
    }
    pages.push_back(text);
  }
};

std::vector<PageText> interpret(const std::string& stream, PrinterLanguage language = PrinterLanguage::Escp,
                                TextEncoding encoding = TextEncoding::Cp437, PageLimits limits = {20, 5},
                                bool terminalLooks = false) {
  Collector collector;
  StreamInterpreter interpreter(language, encoding, limits, collector, terminalLooks);
  // Fed in two pieces, so that a sequence may be split between writes.
  std::size_t half = stream.size() / 2;
  interpreter.feed(stream.data(), half);
  interpreter.feed(stream.data() + half, stream.size() - half);
  interpreter.finish();
  return collector.pages;
}

PageText page(std::vector<std::string> rows, std::vector<std::string> marks = {},
              std::vector<std::string> over = {}) {
  // Marks left out become empty strings, one for each row, as Collector produces them; without
  // this a page with no marks would never compare equal.
  marks.resize(rows.size());
  return {rows, marks, over};
}

struct Case {
  const char* what;
  std::string stream;
  PageText expected;
};

// A stream without ESC [ reads the same in a run that reads terminal looks: the printer's own
// codes (ESC ( and ESC ) among them) by the grammar of its language.
void check(const Case& c, PrinterLanguage language) {
  for (bool terminalLooks : {false, true}) {
    SCOPED_TRACE(terminalLooks ? "reading terminal looks" : "without terminal looks");
    std::vector<PageText> pages = interpret(c.stream, language, TextEncoding::Cp437, {20, 5}, terminalLooks);
    ASSERT_EQ(pages.size(), 1u) << c.what;
    EXPECT_EQ(pages[0].rows, c.expected.rows) << c.what;
    EXPECT_EQ(pages[0].marks, c.expected.marks) << c.what;
    EXPECT_EQ(pages[0].overstrikes, c.expected.overstrikes) << c.what;
  }
}

TEST(StreamInterpreter, CellsPassesAndOverstrikes) {
  // In the later pass, four underscores fall on TEXT and underline it, then the blank and the x
  // fill columns 4 and 5. The control byte case splits its literal after \x7f because a hex escape
  // takes in every hex digit that follows, and b is one.
  const Case cases[] = {
      {"rows", "AB\r\nCD\r\n\f", page({"AB", "CD"})},
      {"a blank row counts", "A\r\n\r\nB\r\n\f", page({"A", "", "B"})},
      {"a later pass prints over the same cells", "TEXT\r____ x\r\n", page({"TEXT x"}, {"uuuu"})},
      {"a blank pass changes nothing", "ab\r  \r\n", page({"ab"})},
      {"an overstrike keeps both glyphs", "a\bb\r\n", page({"a"}, {}, {"0:0:b"})},
      {"the same character struck twice is bold", "A\bA\r\n", page({"A"}, {"b"})},
      {"an underscore struck over a character underlines it", "_\bx y\b_\r\n", page({"x y"}, {"u u"})},
      {"backspace stops at the left edge", "\b\bq\r\n", page({"q"})},
      {"tab stops every 8 columns", "a\tb\r\n", page({"a       b"})},
      {"bytes 128-255 are code page 437", "\xb3\xc4\x82\r\n", page({"│─é"})},
      {"control bytes never print",
       "a\x07\x0e\x0f\x12\x7f"
       "b\r\n",
       page({"ab"})},
      {"cells past the limits are off the paper", "123456789012345678901234\r\n1\r\n2\r\n3\r\n4\r\n5\r\n",
       page({"12345678901234567890", "1", "2", "3", "4"})},
  };
  // None of these streams holds an escape sequence, so both languages must give the same page.
  for (const Case& c : cases) {
    check(c, PrinterLanguage::Escp);
    check(c, PrinterLanguage::Pcl);
  }
}

TEST(StreamInterpreter, EscpLookAndSkippedSequences) {
  // Streams with a NUL carry the s suffix, or the string would end at that NUL. Bit image counts
  // come low byte first: ESC K 3 0 skips abc, ESC * in mode 33 has three bytes a column, so 2
  // columns skip the six digits, and ESC ^ with 1 column skips both z. The data byte of ESC Y is
  // itself an ESC and must not start a sequence.
  const Case cases[] = {
      {"ESC - n underlines, blanks too", "\033-1a b\033-0c\r\n", page({"a bc"}, {"uuu"})},
      {"ESC - takes the digit or the number", "\033-\001a\033-\000b\r\n"s, page({"ab"}, {"u"})},
      {"ESC ! n: underline bit, emphasized, double-strike",
       "\033!\x80u\033!\x08"
       "e\033!\x10"
       "d\033!\000n\r\n"s,
       page({"uedn"}, {"ubb"})},
      {"ESC E / ESC F and ESC G / ESC H", "\033Ee\033Ff\033Gg\033Hh\r\n", page({"efgh"}, {"b b"})},
      {"ESC @ resets the look", "\033-1\033Ea\033@b\r\n", page({"ab"}, {"B"})},
      {"the built-in setup codes print nothing",
       "\033@\033!\005\0333\041\033!\005\033A\005\033S1\0333\rx\r\n", page({"x"})},
      {"bit images by their counts",
       "\033K\003\000abc\033*\041\002\000123456\033^\000\001\000zz\033Y\001\000\033x\r\n"s, page({"x"})},
      {"extended commands by their length", "\033(U\001\000\012\033C\000\006\033C\102x\r\n"s, page({"x"})},
      {"NUL-ended lists", "\033D\010\020\000\033B\001\002\000x\r\n"s, page({"x"})},
      {"an unknown command is ESC and one byte", "\033~x\033\033y\r\n", page({"xy"})},
  };
  for (const Case& c : cases) check(c, PrinterLanguage::Escp);
}

TEST(StreamInterpreter, PclLookAndSkippedSequences) {
  const Case cases[] = {
      {"the built-in setup codes print nothing",
       "\033E\033&l1o5.06c8e75f0L\033(10U\033(s16.66h0T\033&a8l176Mx\r\n", page({"x"})},
      {"ESC & d D underlines, ESC & d @ stops", "\033&dDa b\033&d@c\033&d3Dd\r\n",
       page({"a bcd"}, {"uuu u"})},
      {"stroke weight makes bold", "\033(s3Bb\033(s0Bn\033(s-3Bl\033(s1p3B\r\n", page({"bnl"}, {"b"})},
      {"symbol sets print nothing", "\033(8U\033)8Ux\033(0N\r\n", page({"x"})},
      {"ESC E resets the look", "\033&dD\033(s3Ba\033Eb\r\n", page({"ab"}, {"B"})},
      {"binary data by its count", "\033*b3Wabc\033(s2W\033E\033)s0W\033*r1Ax\r\n", page({"x"})},
      {"transparent data prints every byte", "\033&p3X\r\n\033x\r\n", page({"♪◙←x"})},
      {"a broken sequence ends at the byte that breaks it", "\033&d\001x\033&d:y\033&\033&dDz\r\n",
       page({"xyz"}, {"  u"})},
      {"two-byte sequences print nothing", "\0339\033=\033zq\r\n", page({"q"})},
      {"ESC/P's emphasized is not PCL's", "\033Ea\033Fb\r\n", page({"ab"})},
  };
  for (const Case& c : cases) check(c, PrinterLanguage::Pcl);
}

TEST(StreamInterpreter, TerminalLooksSetBoldItalicUnderlineAndColours) {
  struct Looks : PageSink {
    std::vector<Cell> cells;
    void pageDone(const Page& page) override { cells = page.row(0).cells; }
  };
  for (PrinterLanguage language : {PrinterLanguage::Escp, PrinterLanguage::Pcl}) {
    Looks looks;
    StreamInterpreter interpreter(language, TextEncoding::Utf8, {20, 5}, looks, true);
    const std::string stream = "\x1B[0;1;3;4;31ma\x1B[0;93mb\x1B[0mc\x1B[0;4m \x1B[0m\f";
    interpreter.feed(stream.data(), stream.size());
    ASSERT_EQ(looks.cells.size(), 4u);
    EXPECT_EQ(looks.cells[0], (Cell{U'a', true, true, false, true, 1}));
    EXPECT_EQ(looks.cells[1], (Cell{U'b', false, false, false, false, 11}));
    EXPECT_EQ(looks.cells[2], Cell{U'c'});
    EXPECT_EQ(looks.cells[3], (Cell{U' ', true}));  // an underlined blank
  }
  // Without, the sequence is the printer's: ESC [ is not a look of ESC/P, and "31m" prints.
  Collector plain;
  StreamInterpreter interpreter(PrinterLanguage::Escp, TextEncoding::Utf8, {20, 5}, plain);
  interpreter.feed("\x1B[31ma\f", 7);
  ASSERT_EQ(plain.pages.size(), 1u);
  EXPECT_NE(plain.pages[0].rows[0].find("31ma"), std::string::npos) << plain.pages[0].rows[0];
}

// The terminal sequences of a stream are read as the file reader reads them: a rendition applies
// once it ends, with every parameter the reader takes; other control sequences print nothing; a
// byte that cannot stand in one ends it and is read again.
TEST(StreamInterpreter, TerminalSequencesReadAsTheFileReaderReadsThem) {
  const Case cases[] = {
      {"a private mode prints nothing", "\x1B[?25hx\r\n", page({"x"})},
      {"a cursor move is no rendition", "\x1B[1;4Hx\r\n", page({"x"})},
      {"22 and 24 end bold and underline", "\x1B[1;4ma\x1B[22mb\x1B[24mc\r\n", page({"abc"}, {"Bu"})},
      {"a line feed ends a sequence and moves on", "\x1B[1\na\r\n", page({"", "a"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<PageText> pages =
        interpret(c.stream, PrinterLanguage::Escp, TextEncoding::Cp437, {20, 5}, true);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].rows, c.expected.rows);
    EXPECT_EQ(pages[0].marks, c.expected.marks);
  }
}

TEST(StreamInterpreter, FormfeedsEndPages) {
  EXPECT_EQ(interpret("a\fb\f"), (std::vector<PageText>{page({"a"}), page({"b"})}));
  EXPECT_EQ(interpret("a\fb"), (std::vector<PageText>{page({"a"}), page({"b"})}));  // the end ends it
  // The reset after the formfeed prints nothing, so the end of the stream brings no second page.
  EXPECT_EQ(interpret("\033@a\f\033@"), (std::vector<PageText>{page({"a"})}));
  EXPECT_EQ(interpret("\f\f"), (std::vector<PageText>{page({}), page({})}));  // blank sheets still come out
  // A page takes its position from the top left; the look goes on.
  EXPECT_EQ(interpret("\033-1ab\fc"), (std::vector<PageText>{page({"ab"}, {"uu"}), page({"c"}, {"u"})}));
}

// Pages passed over end at the formfeeds that end them when read, empty, and leave the look and
// the grammar where reading would: the pages read after them hold the same cells. The text runs
// of 7 to 17 bytes before a control byte are passed over by the word and byte by byte, and so is
// an escape inside a word of text.
TEST(StreamInterpreter, PagesPassedOverEndWhereTheyWouldAndLeaveTheLookAsReading) {
  struct PassingCase {
    const char* what;
    PrinterLanguage language;
    TextEncoding encoding;
    std::string stream;
  };
  const PassingCase cases[] = {
      {"ESC/P looks and data over formfeeds", PrinterLanguage::Escp, TextEncoding::Cp437,
       "1234567\r\nabcdefgh\033Eabcdefghijklmnop\f123456789\033-"
       "1\r\n\033K\003\000\f\f\f123456789012345\f1234567890123456\f"
       "\033F12345678901234567\f\033[1mx\f"s},
      {"UTF-8 text, a broken sequence before a formfeed", PrinterLanguage::Escp, TextEncoding::Utf8,
       "caf\u00e9\033G\f\xc3\f\u6f22\u5b57\f\033H\xe2\x82\fz\f"s},
      {"PCL looks and data", PrinterLanguage::Pcl, TextEncoding::Cp437,
       "\033&dDab\f\033(s3B\033*b3W\f\f\fcd\033&d@\f\033&p2X\f\fe\f\033Ef\f"s},
  };
  for (const PassingCase& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool terminalLooks : {false, true}) {
      Collector all;
      StreamInterpreter reading(c.language, c.encoding, {20, 5}, all, terminalLooks);
      reading.feed(c.stream.data(), c.stream.size());
      reading.finish();
      for (std::size_t passed = 1; passed < all.pages.size(); ++passed) {
        // Passes over the first pages, then reads the others.
        struct Passing : Collector {
          StreamInterpreter* interpreter = nullptr;
          std::size_t passed = 0;
          void pageDone(const Page& page) override {
            Collector::pageDone(page);
            if (pages.size() == passed) interpreter->passOver(false);
          }
        } some;
        some.passed = passed;
        StreamInterpreter passing(c.language, c.encoding, {20, 5}, some, terminalLooks);
        some.interpreter = &passing;
        passing.passOver(true);
        passing.feed(c.stream.data(), c.stream.size());
        passing.finish();
        ASSERT_EQ(some.pages.size(), all.pages.size()) << passed << " passed over";
        for (std::size_t i = 0; i < all.pages.size(); ++i) {
          EXPECT_EQ(some.pages[i], i < passed ? page({}) : all.pages[i]) << "page " << i << ", " << passed;
        }
      }
    }
  }
}

TEST(StreamInterpreter, Utf8TextFallsBackToCodePage437) {
  auto rows = [](const std::string& stream) {
    // The added CR LF also ends a UTF-8 sequence still open at the end of the text; at() makes a
    // missing page or row fail the test by an exception.
    return interpret(stream + "\r\n", PrinterLanguage::Escp, TextEncoding::Utf8).at(0).rows.at(0);
  };
  EXPECT_EQ(rows("\xc3\xa9t\xc3\xa9 \xe2\x94\x80 \xf0\x9f\x98\x80"), "été ─ \xf0\x9f\x98\x80");
  EXPECT_EQ(rows("\xc3("), "├(");                        // a broken sequence: each byte its glyph
  EXPECT_EQ(rows("\xe9t\xe9"), "ΘtΘ");                   // a lone Latin-1 byte
  EXPECT_EQ(rows("\xe0\x80\x80"), "α\xc3\x87\xc3\x87");  // an overlong form is not a character
  EXPECT_EQ(rows("\xc3\033-1a"), "├a");                  // ESC breaks the sequence and still acts
  // No line end follows here, so finish() itself must print the two waiting bytes as their code
  // page 437 glyphs.
  EXPECT_EQ(interpret("\xe2\x94", PrinterLanguage::Escp, TextEncoding::Utf8).at(0).rows,
            (std::vector<std::string>{"Γö"}));
}

TEST(StreamInterpreter, WideCharactersTakeTwoCellsAndMarksJoinTheirLetter) {
  auto first = [](const std::string& stream) {
    return interpret(stream + "\r\n", PrinterLanguage::Escp, TextEncoding::Utf8).at(0);
  };
  // The cell after a wide character holds a blank, which is why the expected row has blanks the
  // stream lacks; the w stands at the first of the two cells.
  EXPECT_EQ(first("\u65e5\u672cx|"), page({"\u65e5 \u672c x|"}, {"w w"}));
  EXPECT_EQ(first("e\u0301te\u0301"), page({"\u00e9t\u00e9"}));    // one character where Unicode has it
  EXPECT_EQ(first("x\u0301y"), page({"xy"}, {}, {"0:0:\u0301"}));  // struck over it otherwise
  EXPECT_EQ(first("\u0301a"), page({"a"}));                        // at the left edge nothing to join
  EXPECT_EQ(first("a\u200d\ufeffb"), page({"ab"}));                // no mark: nothing shows
  // In code page 437 every byte is one cell.
  EXPECT_EQ(interpret("\xe6\x97\xa5x\r\n").at(0), page({"\u00b5\u00f9\u00d1x"}));
}

TEST(StreamInterpreter, LanguageFromTheResetCodes) {
  EXPECT_EQ(printerLanguageOf("\033E"), PrinterLanguage::Pcl);
  EXPECT_EQ(printerLanguageOf("\033@"), PrinterLanguage::Escp);
  EXPECT_EQ(printerLanguageOf(""), PrinterLanguage::Escp);
}

}  // namespace
}  // namespace vellip
