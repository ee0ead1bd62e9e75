/*
 * Reads and writes single bits of a text and converts 16-bit integers to and from binary digits.
 * Both bit routines find their bit through one helper, so they agree on order and range.
 */
#include "support/bits.h"

#include "platform/failure.h"

namespace cronella {
namespace {

// Character index and mask of bit n; bit 1 is the highest bit of the first character.
size_t Locate(const std::string& bits, int16_t n, unsigned char& mask) {
  if (n <= 0 || static_cast<size_t>(n) > 8 * bits.size()) throw Failure{kIllegalFunctionCall};
  // For n = 10 the mask is 0x40 and the index 1: the second highest bit of the second character.
  mask = static_cast<unsigned char>(1u << (7 - (n - 1) % 8));
  return static_cast<size_t>((n - 1) / 8);
}

}  // namespace

void BitGet(const std::string& bits, int16_t n, int16_t& result) {
  unsigned char mask = 0;
  size_t i = Locate(bits, n, mask);
  result = (static_cast<unsigned char>(bits[i]) & mask) ? 1 : 0;
}

void BitPut(std::string& bits, int16_t n, int16_t value) {
  unsigned char mask = 0;
  size_t i = Locate(bits, n, mask);
  bool set = static_cast<unsigned char>(bits[i]) & mask;
  // XOR flips the bit, so it runs only when the stored state differs from the wanted one.
  if (set != (value != 0)) bits[i] = static_cast<char>(static_cast<unsigned char>(bits[i]) ^ mask);
}

std::string Bin2BinStr(int16_t number) {
  std::string out(16, '0');
  if (number < 0) out[0] = '1';
  for (int pos = 1, mask = 16384; pos < 16; ++pos, mask >>= 1)
    if (number & mask) out[pos] = '1';
  return out;
}

int16_t BinStr2Bin(const std::string& text) {
  // Sixteen zeros in front leave enough characters for the cut, even with an empty text.
  std::string s = std::string(16, '0') + text;
  s = s.substr(s.size() - 16);
  // The first digit weighs -32768, so sixteen ones give -32768 + 32767 = -1.
  int value = s[0] == '1' ? -32768 : 0;
  for (int pos = 1, mask = 16384; pos < 16; ++pos, mask >>= 1)
    if (s[pos] == '1') value += mask;
  return static_cast<int16_t>(value);
}

}  // namespace cronella
