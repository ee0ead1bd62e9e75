/*
 * Checks bit numbering, single-bit writes, range failures and the binary text conversions, the
 * last over the whole 16-bit range.
 */
#include "support/bits.h"

#include <gtest/gtest.h>

#include "platform/failure.h"

namespace cronella {
namespace {

int16_t Get(const std::string& bits, int n) {
  // BitGet gives only 0 or 1, so a result it failed to set would show up as -7.
  int16_t r = -7;
  BitGet(bits, static_cast<int16_t>(n), r);
  return r;
}

TEST(Bits, BitOneIsTheHighestBitOfTheFirstCharacter) {
  const std::string high(1, static_cast<char>(128));
  EXPECT_EQ(Get(high, 1), 1);
  for (int n = 2; n <= 8; ++n) EXPECT_EQ(Get(high, n), 0) << n;
  EXPECT_EQ(Get(std::string(1, '\x01'), 8), 1);
  // The explicit length keeps the leading zero byte, which would otherwise end the literal. Bit 10
  // is the second highest of the second character, hence 0x40.
  EXPECT_EQ(Get(std::string("\x00\x40", 2), 10), 1);
}

TEST(Bits, PutChangesOnlyItsBit) {
  std::string two(2, '\0');
  BitPut(two, 9, 1);
  EXPECT_EQ(two, std::string("\x00\x80", 2));
  // Writing the same value twice must leave the bit set; a plain toggle would clear it here.
  BitPut(two, 9, 1);
  EXPECT_EQ(two, std::string("\x00\x80", 2));
  BitPut(two, 9, 0);
  EXPECT_EQ(two, std::string(2, '\0'));
  BitPut(two, 16, -3);  // any non-zero value sets
  EXPECT_EQ(two, std::string("\x00\x01", 2));
}

// Put and Get agree for every bit, and no other bit moves, from any starting pattern.
TEST(Bits, PutAndGetAgreeForEveryBit) {
  // The all-zero start reveals bits set by mistake, and the mixed one also reveals bits cleared by
  // mistake.
  for (const std::string& start : {std::string(3, '\0'), std::string("\xff\xa5\x3c", 3)}) {
    for (int n = 1; n <= 24; ++n) {
      for (int16_t value : {1, 0}) {
        std::string bits = start;
        BitPut(bits, static_cast<int16_t>(n), value);
        ASSERT_EQ(bits.size(), start.size());
        for (int other = 1; other <= 24; ++other)
          ASSERT_EQ(Get(bits, other), other == n ? value : Get(start, other))
              << "put " << n << "=" << value << ", bit " << other;
      }
    }
  }
}

TEST(Bits, BitNumberOutsideTheTextIsAnIllegalFunctionCall) {
  std::string two(2, '\0');
  // With two characters the valid numbers are 1 to 16, so 0 and 17 lie just outside and the rest
  // reach the ends of the 16-bit range.
  for (int n : {0, -1, 17, 32767, -32768}) {
    try {
      Get(two, n);
      ADD_FAILURE() << "BitGet " << n;
    } catch (const Failure& f) {
      EXPECT_EQ(f.number, kIllegalFunctionCall);
    }
    try {
      BitPut(two, static_cast<int16_t>(n), 1);
      ADD_FAILURE() << "BitPut " << n;
    } catch (const Failure& f) {
      EXPECT_EQ(f.number, kIllegalFunctionCall);
    }
  }
  EXPECT_THROW(Get("", 1), Failure);
  // The failed writes must have left the text untouched.
  EXPECT_EQ(two, std::string(2, '\0'));
}

TEST(Bits, BinaryTexts) {
  const std::pair<int16_t, const char*> cases[] = {
      {12345, "0011000000111001"}, {-1, "1111111111111111"}, {-32768, "1000000000000000"},
      {0, "0000000000000000"},     {32767, "0111111111111111"}, {-2, "1111111111111110"},
  };
  for (const auto& [n, text] : cases) {
    EXPECT_EQ(Bin2BinStr(n), text) << n;
    EXPECT_EQ(BinStr2Bin(text), n) << text;
  }
  EXPECT_EQ(BinStr2Bin("1001011"), 75);
  EXPECT_EQ(BinStr2Bin(""), 0);
  EXPECT_EQ(BinStr2Bin("1111" "0000000000000011"), 3);  // only the last 16 count
  EXPECT_EQ(BinStr2Bin("1x1"), 5);                     // anything but "1" is 0
  // The counter is an int because an int16_t could never exceed 32767 and so could not end the
  // loop.
  for (int n = -32768; n <= 32767; ++n)
    ASSERT_EQ(BinStr2Bin(Bin2BinStr(static_cast<int16_t>(n))), n);
}

}  // namespace
}  // namespace cronella
