/*
 * Checks the code page 437 glyph table and the text conversion built on it. OneCodePoint turns a
 * glyph back into a number, so the table tests compare code points. One test pins chosen bytes,
 * another looks for repeats, and the last covers whole strings.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/console.h"

namespace cronella {
namespace {

// Decodes one UTF-8 sequence; -1 when the text is not exactly one well-formed code point.
long OneCodePoint(const std::string& s) {
  if (s.empty()) return -1;
  unsigned char b = s[0];
  // The lead byte's high bits give the length; 0 marks a byte that cannot start a sequence.
  size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (len == 0 || s.size() != len) return -1;
  // The mask drops the length bits: E2 98 BA starts as 2, then takes six bits from each following
  // byte to reach 0x263A.
  long cp = len == 1 ? b : b & (0x7f >> len);
  for (size_t i = 1; i < len; ++i) {
    unsigned char c = s[i];
    if ((c & 0xc0) != 0x80) return -1;
    cp = (cp << 6) | (c & 0x3f);
  }
  return cp;
}

TEST(Cp437, GlyphsOfChosenBytes) {
  const struct {
    int byte;
    long code_point;
  } kCases[] = {
      {0, 0x20},     {1, 0x263A},   {2, 0x263B},   {7, 0x2022},   {16, 0x25BA},
      {17, 0x25C4},  {24, 0x2191},  {25, 0x2193},  {26, 0x2192},  {27, 0x2190},
      {32, 0x20},    {65, 'A'},     {126, '~'},    {127, 0x2302}, {128, 0x00C7},
      {158, 0x20A7}, {174, 0x00AB}, {175, 0x00BB}, {176, 0x2591}, {177, 0x2592},
      {178, 0x2593}, {179, 0x2502}, {186, 0x2551}, {187, 0x2557}, {188, 0x255D},
      {196, 0x2500}, {200, 0x255A}, {201, 0x2554}, {205, 0x2550}, {206, 0x256C},
      {218, 0x250C}, {219, 0x2588}, {220, 0x2584}, {221, 0x258C}, {222, 0x2590},
      {223, 0x2580}, {225, 0x00DF}, {230, 0x00B5}, {250, 0x00B7}, {254, 0x25A0},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(OneCodePoint(Cp437Glyph(static_cast<unsigned char>(c.byte))), c.code_point)
        << "byte " << c.byte;
}

// A slip in the table (a glyph twice, a byte left out, two glyphs in one entry) shows here.
TEST(Cp437, EveryByteIsOneDistinctCodePoint) {
  std::set<long> seen;
  // Byte 0 is left out because it shares its blank with byte 32.
  for (int b = 1; b < 256; ++b) {
    long cp = OneCodePoint(Cp437Glyph(static_cast<unsigned char>(b)));
    ASSERT_GE(cp, 0x20) << "byte " << b;
    EXPECT_TRUE(seen.insert(cp).second) << "byte " << b << " repeats U+" << std::hex << cp;
  }
  for (int b = 32; b < 127; ++b) EXPECT_EQ(OneCodePoint(Cp437Glyph(b)), b);
}

TEST(Cp437, TextKeepsLineEndsAndConvertsTheRest) {
  const std::string text = std::string("\xC9\xCD\xBB Hi\x1A\n\x01\n");
  EXPECT_EQ(Cp437ToUtf8(text), "╔═╗ Hi→\n☺\n");
  // The explicit length keeps the leading NUL, where a plain C string would end.
  EXPECT_EQ(Cp437ToUtf8(std::string("\0\r", 2)), " ♪");
  EXPECT_EQ(Cp437ToUtf8(""), "");
}

}  // namespace
}  // namespace cronella
