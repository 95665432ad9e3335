#include "engine/byte_scan.h"

#include <gtest/gtest.h>

#include <string>

namespace vellip {
namespace {

constexpr ByteSet LineEnds = {controlBit(0) | controlBit('\n'), false};

std::size_t span(const std::string& text, std::size_t count, ByteSet set) {
  return spanOutside(reinterpret_cast<const unsigned char*>(text.data()), count, text.size(), set);
}

TEST(ByteScan, FindsTheFirstByteOfTheSetWhereverItStands) {
  // Every place in and around two blocks of 32, and the tail after them.
  for (std::size_t at = 0; at < 80; ++at) {
    std::string text(80, 'x');
    text[at] = '\n';
    EXPECT_EQ(span(text, text.size(), LineEnds), at) << at;
  }
  // Other control bytes and high bytes are passed over, unless the set holds them.
  std::string text = std::string(40, 'x') + "\t\x1b\x80\xff" + std::string(40, 'y') + '\0';
  EXPECT_EQ(span(text, text.size(), LineEnds), text.size() - 1);
  EXPECT_EQ(span(text, text.size(), {LineEnds.controls, true}), 42u);
  EXPECT_EQ(span(text, text.size(), {controlBit(27), false}), 41u);
}

TEST(ByteScan, StopsAtTheCountThoughItMayReadFurther) {
  std::string text = std::string(70, 'x') + '\n';
  for (std::size_t count : {0u, 1u, 31u, 32u, 33u, 64u, 70u}) EXPECT_EQ(span(text, count, LineEnds), count);
  EXPECT_EQ(span(text, 71, LineEnds), 70u);
  // With nothing readable past the count, the last bytes are looked at one by one.
  EXPECT_EQ(spanOutside(reinterpret_cast<const unsigned char*>(text.data()), 40, 40, LineEnds), 40u);
}

std::size_t count(const std::string& text, std::size_t from, std::size_t length) {
  return countByte(reinterpret_cast<const unsigned char*>(text.data()) + from, length, '\n');
}

TEST(ByteScan, CountsAByteWhereverItStands) {
  // Every start and length in and around two blocks of 16, the byte at every other place.
  std::string text(80, 'x');
  for (std::size_t at = 0; at < text.size(); at += 2) text[at] = '\n';
  for (std::size_t from = 0; from < 20; ++from) {
    for (std::size_t length = 0; from + length <= 60; ++length)
      EXPECT_EQ(count(text, from, length), (length + 1 - from % 2) / 2) << from << ", " << length;
  }
  // A block of nothing else: more than the 255 a byte of the sums can hold before they are added.
  EXPECT_EQ(count(std::string(10000, '\n'), 0, 10000), 10000u);
  EXPECT_EQ(count(std::string(10000, '\n'), 3, 9990), 9990u);
}

}  // namespace
}  // namespace vellip
