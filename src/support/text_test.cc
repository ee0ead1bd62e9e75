/*
 * Checks number reading, rounding limits, text formatting and little-endian fields, mostly with
 * tables of input and expected result. Two further tests feed generated texts to the readers, one
 * comparing exact values and the other checking properties that must hold for arbitrary bytes.
 */
#include "support/text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "platform/failure.h"
#include "support/parse.h"

namespace cronella {
namespace {

TEST(NumericValue, LeadingNumberWithBlanksIgnored) {
  // The last row covers extreme exponents: 1e-400 is too small for a double and reads as 0, and a
  // zero mantissa stays 0 whatever its exponent.
  const std::pair<const char*, double> cases[] = {
      {"2.6", 2.6},    {"-1", -1},       {"12ab", 12},   {"", 0},        {"ab", 0},
      {" 1 2 ", 12},   {"  -  3 .5", -3.5}, {"+7", 7},   {".5", 0.5},    {"-", 0},
      {".", 0},        {"1e3", 1000},    {"2D2", 200},   {"1e", 1},      {"5:30", 5},
      {"1-01-1992", 1}, {"007", 7},      {"1.2.3", 1.2}, {"\t4\n2", 42}, {"--1", 0},
      {"1e-400", 0},   {"0e999", 0},     {"0.0D+500", 0},
  };
  for (const auto& [text, value] : cases) EXPECT_DOUBLE_EQ(NumericValue(text), value) << text;
}

// Decimal texts read to the nearest double, as a correct reader would.
TEST(NumericValue, DecimalsAreReadExactly) {
  // A fixed seed makes a failure repeatable. Each text has one to nine digits on both sides of the
  // point, and the comparison below allows no rounding tolerance.
  std::mt19937 rng(437);
  std::uniform_int_distribution<int> digit(0, 9), len(1, 9);
  for (int i = 0; i < 2000; ++i) {
    std::string text;
    for (int n = len(rng); n > 0; --n) text += static_cast<char>('0' + digit(rng));
    text += '.';
    for (int n = len(rng); n > 0; --n) text += static_cast<char>('0' + digit(rng));
    ASSERT_EQ(NumericValue(text), std::strtod(text.c_str(), nullptr)) << text;
  }
}

TEST(Rounding, TiesGoToEven) {
  // The values 2.4999 and 2.5001 lie just beside a tie, so they must go to the nearer integer and
  // not simply to the even one.
  const std::pair<double, double> cases[] = {
      {2.5, 2}, {3.5, 4}, {-2.5, -2}, {-3.5, -4}, {0.5, 0}, {1.5, 2},
      {2.4999, 2}, {2.5001, 3}, {-0.4, 0}, {7, 7},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(RoundEven(in), out) << in;
}

TEST(Rounding, SixteenBitsOrOverflow) {
  EXPECT_EQ(ToInt16(32767), 32767);
  EXPECT_EQ(ToInt16(-32768), -32768);
  EXPECT_EQ(ToInt16(32767.4), 32767);
  EXPECT_EQ(ToInt16(-32768.5), -32768);  // the tie goes to the even -32768
  EXPECT_EQ(IntValue(" 1 2 "), 12);
  // 32767.5 is the smallest failing value here, as its tie goes to the even 32768; NaN checks that
  // an unordered value is refused too.
  for (double v : {70000.0, 32767.5, -32769.0, 1e300, -1e300, std::strtod("nan", nullptr)}) {
    try {
      ToInt16(v);
      ADD_FAILURE() << v;
    } catch (const Failure& f) {
      EXPECT_EQ(f.number, kOverflow) << v;
    }
  }
  EXPECT_THROW(IntValue("99999"), Failure);
  EXPECT_EQ(ToInt32(2147483647.0), 2147483647);
  EXPECT_THROW(ToInt32(2147483648.0), Failure);
}

TEST(Texts, SignedFixedUpperTrim) {
  EXPECT_EQ(Signed(5), " 5");
  EXPECT_EQ(Signed(0), " 0");
  EXPECT_EQ(Signed(-12), "-12");
  EXPECT_EQ(SignedReal(120), " 120");
  EXPECT_EQ(SignedReal(-3), "-3");
  EXPECT_EQ(SignedReal(2.5), " 2.5");
  EXPECT_EQ(Fixed("ABCDEF", 3), "ABC");
  EXPECT_EQ(Fixed("AB", 5), "AB   ");
  EXPECT_EQ(Fixed("AB", 4, '0'), "AB00");
  EXPECT_EQ(Fixed("", 0), "");
  // Starting at 1 puts byte c at index c - 1. Running to 255 shows that bytes above 127 keep their
  // value.
  std::string all;
  for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
  std::string up = Upper(all);
  for (int c = 1; c < 256; ++c) {
    int expect = c >= 'a' && c <= 'z' ? c - 32 : c;
    ASSERT_EQ(static_cast<unsigned char>(up[c - 1]), expect) << c;
  }
  EXPECT_EQ(Trim("  A B  "), "A B");
  EXPECT_EQ(LTrim("   "), "");
  EXPECT_EQ(RTrim("X  "), "X");
}

TEST(Texts, LittleEndianFields) {
  std::string rec(4, '\0');
  // Offset 1 leaves a byte on both sides that must stay zero; -2 is 0xfffe, stored low byte first.
  PutLE16(rec, 1, -2);
  EXPECT_EQ(rec, std::string("\x00\xfe\xff\x00", 4));
  EXPECT_EQ(GetLE16(rec, 1), -2);
  PutLE16(rec, 0, 0x1234);
  EXPECT_EQ(static_cast<unsigned char>(rec[0]), 0x34);
  EXPECT_EQ(GetLE16(rec, 0), 0x1234);
}

TEST(Texts, RandomBytesNeverBreakTheReaders) {
  std::mt19937 rng(1583);
  std::uniform_int_distribution<int> byte(0, 255), len(0, 30);
  // The NUL separator must be searched as an ordinary character, and with the empty set the whole
  // text is one word.
  const std::string seps[] = {" ", ":", ";,", std::string(1, '\0'), ""};
  for (int i = 0; i < 5000; ++i) {
    std::string text;
    for (int n = len(rng); n > 0; --n) text += static_cast<char>(byte(rng));
    double v = NumericValue(text);
    // NaN is the one value that differs from itself.
    ASSERT_FALSE(v != v) << "NaN from random bytes";
    const std::string& sep = seps[i % 5];
    std::string rest = text, word;
    size_t before = rest.size();
    ParseWord(rest, sep, word);
    // Each input byte ends up in the word, in the rest, or dropped as a separator, so the two
    // lengths together cannot exceed the original.
    ASSERT_LE(word.size() + rest.size(), before);
    ASSERT_TRUE(rest.empty() || sep.find(rest[0]) == std::string::npos);
    ASSERT_EQ(word.find_first_of(sep), std::string::npos);
    std::vector<std::string> words(4);
    // The result is not compared; the call only has to return for each text.
    ParseLine(text, sep, words);
  }
}

}  // namespace
}  // namespace cronella
