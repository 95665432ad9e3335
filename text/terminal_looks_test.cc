/*
 * Checks the reader and the writer of terminal looks, first apart and then against each other.
 * Tables of byte strings go one byte at a time through a fresh sequence object, and each row
 * compares how the reading ended, how many bytes it took and, for control sequences, the look that
 * came out. The strings begin after the ESC [ or ESC ] that introduces them, since the classes
 * never see those two bytes. The last test writes looks with lookSequence and reads them back
 * through the same helper as the tables.
 */
#include "text/terminal_looks.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace vellip {
namespace {

// The outcome of one reading. The defaults describe a sequence that has taken nothing yet, which
// the operating system command test relies on as it counts up from them.
struct Read {
  SequenceStep step = SequenceStep::More;
  std::size_t taken = 0;  // the bytes the sequence took; a byte that broke it is not among them
  TextLook look;
};

// Feeds the bytes after ESC [ to a control sequence until it ends, and applies it to `look`.
Read readControlSequence(std::string_view bytes, TextLook look) {
  // A new object for each reading: parameters and flags pile up in it and nothing resets them.
  ControlSequence sequence;
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    const SequenceStep step = sequence.take(static_cast<unsigned char>(bytes[at]));
    // Applied only once ended, because the final byte is what stores the last parameter and
    // decides whether this is a rendition.
    if (step == SequenceStep::Ended) sequence.applyTo(look);
    // The index of the ending byte plus one counts that byte in; the index of a breaking byte is
    // already the count of those before it. For 1, line feed, m the break comes at index 1, so one
    // byte was taken.
    if (step != SequenceStep::More) return {step, step == SequenceStep::Ended ? at + 1 : at, look};
  }
  // The bytes ran out with the sequence still open, so the look goes back as it came.
  return {SequenceStep::More, bytes.size(), look};
}

constexpr TextLook Plain{};
constexpr TextLook Bold{.bold = true};
// Every field differs from its default, so a parameter that clears too much or too little shows in
// the comparison.
constexpr TextLook Everything{.bold = true, .underline = true, .italic = true, .colour = 3};

// Rows that turn something off start from Everything, and most that turn something on start from
// Plain, so that a parameter without effect fails. In the row of 64 semicolons the 1 is the 65th
// parameter, past the 32 that are stored, and bold stays off.
TEST(TerminalLooks, ARenditionAppliesEachParameterInTurn) {
  const struct Case {
    const char* what;
    std::string bytes;
    TextLook before, after;
  } cases[] = {
      {"no parameter is 0", "m", Everything, Plain},
      {"0 turns every look off", "0m", Everything, Plain},
      {"leading zeros", "001m", Plain, Bold},
      {"1 and 22: bold", "1m", Plain, Bold},
      {"22 ends bold only", "22m", Everything, {.underline = true, .italic = true, .colour = 3}},
      {"3 and 23: italic", "3m", Plain, {.italic = true}},
      {"23 ends italic only", "23m", Everything, {.bold = true, .underline = true, .colour = 3}},
      {"4 underlines", "4m", Plain, {.underline = true}},
      {"21, double underline, underlines", "21m", Plain, {.underline = true}},
      {"24 ends underline only", "24m", Everything, {.bold = true, .italic = true, .colour = 3}},
      {"30 to 37: the eight colours", "30m", Plain, {.colour = 0}},
      {"37", "37m", Plain, {.colour = 7}},
      {"90 to 97: their bright forms", "90m", Plain, {.colour = 8}},
      {"97", "97m", Plain, {.colour = 15}},
      {"39: the printer's own colour", "39m", Everything, {.bold = true, .underline = true, .italic = true}},
      {"38;5;N: the first sixteen indexed colours", "38;5;12m", Plain, {.colour = 12}},
      {"38;5;N past sixteen: the printer's own",
       "38;5;200m",
       Everything,
       {.bold = true, .underline = true, .italic = true}},
      {"colons separate too", "38:5:2m", Plain, {.colour = 2}},
      {"38;2;R;G;B takes its three values", "38;2;1;31;4;1m", Plain, Bold},
      {"a background, indexed, is skipped", "48;5;1;4m", Plain, {.underline = true}},
      {"a background, direct, is skipped", "48;2;1;1;1;3m", Plain, {.italic = true}},
      {"backgrounds, blinking, reverse change nothing", "41;5;7;100m", Bold, Bold},
      {"parameters apply in turn", "1;0;4;33m", Bold, {.underline = true, .colour = 3}},
      {"a last empty parameter is 0", "1;m", Bold, Plain},
      {"a number past 9999 stays there", "99999999m", Bold, Bold},
      {"only 32 parameters count", std::string(64, ';') + "1m", Plain, Plain},
      {"a private parameter: no rendition", "?1m", Plain, Plain},
      {"an intermediate byte: no rendition", "1 m", Plain, Plain},
      {"another final byte: a cursor move, no rendition", "1;4H", Plain, Plain},
  };
  for (const Case& c : cases) {
    // Adds the row's description to the message of a failure inside the loop.
    SCOPED_TRACE(c.what);
    const Read read = readControlSequence(c.bytes, c.before);
    EXPECT_EQ(read.step, SequenceStep::Ended);
    // The final byte is the last of each row, so the whole string must be taken; an earlier end
    // would give a smaller count.
    EXPECT_EQ(read.taken, c.bytes.size());
    EXPECT_EQ(read.look, c.after);
  }
}

// The breaking byte must stay out of the count, as the caller reads it again. With 1;4 and then
// ESC, three bytes are taken and ESC is left to start the next sequence.
TEST(TerminalLooks, AByteThatCannotStandInASequenceBreaksIt) {
  const struct Case {
    const char* what;
    std::string bytes;
    std::size_t taken;
  } cases[] = {
      {"a control byte", "1\nm", 1},
      {"ESC starts anew", "1;4\x1B[m", 3},
      {"DEL", "\x7Fm", 0},
      {"a byte past ASCII", "1\xC3\xA9m", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Read read = readControlSequence(c.bytes, Bold);
    EXPECT_EQ(read.step, SequenceStep::Broken);
    EXPECT_EQ(read.taken, c.taken);
    // The look must come back unchanged even where parameters were complete: the 4 before ESC
    // would otherwise underline.
    EXPECT_EQ(read.look, Bold);
  }
}

TEST(TerminalLooks, AnOperatingSystemCommandEndsAtBelStringTerminatorOrLineFeed) {
  const struct Case {
    const char* what;
    std::string bytes;
    SequenceStep step;
    std::size_t taken;
  } cases[] = {
      {"BEL", "0;a title\x07z", SequenceStep::Ended, 10},
      {"ESC \\", "8;;https://example.org\x1B\\z", SequenceStep::Ended, 24},
      {"a line feed, read again", "0;broken\nz", SequenceStep::Broken, 8},
      {"after ESC another byte is read again", "0;x\x1Bz", SequenceStep::Broken, 4},
      {"after ESC a BEL too", "0;x\x1B\x07", SequenceStep::Broken, 4},
      {"unended", "0;no end", SequenceStep::More, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OperatingSystemCommand command;
    Read read;
    // The count goes up after each byte, the one that ends or breaks the command included; the z
    // after an ending shows that reading stops there.
    for (; read.taken < c.bytes.size() && read.step == SequenceStep::More; ++read.taken)
      read.step = command.take(static_cast<unsigned char>(c.bytes[read.taken]));
    // Takes the breaking byte back out of the count: the line feed after 0;broken is the ninth
    // byte, so 9 becomes 8.
    if (read.step == SequenceStep::Broken) --read.taken;
    EXPECT_EQ(read.step, c.step);
    EXPECT_EQ(read.taken, c.taken);
  }
}

// The fixed strings pin the order of the codes, which reading back cannot do, since bold and
// italic give the same look in either order.
TEST(TerminalLooks, TheNormalisedRenditionSetsTheLookWhole) {
  EXPECT_EQ(lookSequence(Plain), "\x1B[0m");
  EXPECT_EQ(lookSequence(Everything), "\x1B[0;1;3;4;33m");
  EXPECT_EQ(lookSequence({.underline = true, .colour = 8}), "\x1B[0;4;90m");
  EXPECT_EQ(lookSequence({.italic = true, .colour = 15}), "\x1B[0;3;97m");
  // Read back from any look before it, every look comes out as it went in.
  for (int flags = 0; flags < 8; ++flags) {
    // From -1, so that a look without a colour is covered too: 8 sets of flags and 17 colours make
    // 136 looks.
    for (int colour = -1; colour < 16; ++colour) {
      const TextLook look{.bold = (flags & 1) != 0,
                          .underline = (flags & 2) != 0,
                          .italic = (flags & 4) != 0,
                          .colour = static_cast<std::int8_t>(colour)};
      const std::string sequence = lookSequence(look);
      // An assertion that stops the test, because the reading below drops these two bytes unseen.
      ASSERT_EQ(sequence.substr(0, 2), "\x1B[");
      // Starting from Everything shows that the leading 0 clears what the look lacks; from Plain
      // alone, a missing reset would pass.
      for (const TextLook& before : {Plain, Everything}) {
        const Read read = readControlSequence(sequence.substr(2), before);
        // The message leaves out the ESC, so that a failure does not send a live sequence to the
        // terminal.
        EXPECT_EQ(read.step, SequenceStep::Ended) << sequence.substr(1);
        EXPECT_EQ(read.taken, sequence.size() - 2) << sequence.substr(1);
        EXPECT_EQ(read.look, look) << sequence.substr(1);
      }
    }
  }
}

}  // namespace
}  // namespace vellip
