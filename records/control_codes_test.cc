#include "records/control_codes.h"

#include <gtest/gtest.h>

#include <string>

#include "records/print_option.h"

namespace vellip {
namespace {

std::string decode(const char* codes) {
  return controlCodeBytes(codes);
}

TEST(ControlCodes, DecodesTheNotation) {
  struct Case {
    const char* codes;
    std::string bytes;
  } cases[] = {
      {R"(\027@)", "\x1B@"},
      {R"(\027!\005\0273\033)",
       "\x1B!\x05\x1B"
       "3!"},
      {R"(\027!\005\027A\005\027S1)",
       "\x1B!\x05\x1B"
       "A\x05\x1BS1"},
      {R"(\027!\005\0273\013\027S1)",
       "\x1B!\x05\x1B"
       "3\r\x1BS1"},
      {R"(\027&dD)", "\x1B&dD"},
      {R"(\\027)", "\\027"},  // a doubled backslash is one; the digits after it are text
      {R"(\0273)",
       "\x1B"
       "3"},  // at most three digits belong to a backslash
      {R"(\1234)",
       "\x7B"
       "4"},
      {R"(\27)", "\x1B"},
      {R"(\2)", "\x02"},
      {R"(\0)", std::string(1, '\0')},
      {R"(\256)", std::string(1, '\0')},  // numbers wrap modulo 256
      {R"(\300)", "\x2C"},
      {R"(\999)", "\xE7"},
      {R"(\A)", "A"},
      {"\xC4\xB3", "\xC4\xB3"},  // bytes above 127 pass unchanged
      {"", ""},
      {"AB\\", "AB"},  // a lone backslash at the end stands for nothing
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.codes), c.bytes) << c.codes;
}

TEST(ControlCodes, LongLaserJetSetupKeepsItsPlainDigits) {
  EXPECT_EQ(decode(BuiltInOptions[5].setupCodes), "\x1B&l1o5.06c8e75f0L\x1B(10U\x1B(s16.66h0T\x1B&a8l176M");
  EXPECT_EQ(decode(BuiltInOptions[5].setupCodes).size(), 42u);
}

}  // namespace
}  // namespace vellip
