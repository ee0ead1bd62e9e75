/*
 * Turns text into numbers and back, and handles the blank trimming, padding and byte packing
 * around that. Reading an integer is a chain: the text becomes a double, the double is rounded
 * with ties to even, and the range check comes last, so a failure depends on the rounded value.
 * The functions keep no state of their own. Case change and trimming look at single bytes, so
 * bytes above 127 pass through unchanged.
 */
#include "support/text.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/failure.h"

namespace cronella {

double NumericValue(const std::string& text) {
  // The usual field, a few digits and nothing else, is exact as it is added up.
  if (!text.empty() && text.size() <= 15 &&
      std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    // At most 15 digits stay below 2^53, so every intermediate value is a whole number that a
    // double holds exactly.
    double value = 0;
    for (char c : text) value = value * 10 + (c - '0');
    return value;
  }
  // Blanks go before parsing, so "1 000" reads as 1000.
  std::string s;
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\n') s += c;
  // The longest leading number, rebuilt in C form and read by strtod, which rounds a decimal
  // text to the nearest double (adding up digit by digit does not).
  auto digit = [&](size_t i) { return i < s.size() && s[i] >= '0' && s[i] <= '9'; };
  std::string number;
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) number += s[i++];
  bool digits = false;
  for (; digit(i); ++i, digits = true) number += s[i];
  if (i < s.size() && s[i] == '.') {
    number += s[i++];
    for (; digit(i); ++i, digits = true) number += s[i];
  }
  if (!digits) return 0;
  if (i < s.size() && (s[i] == 'E' || s[i] == 'e' || s[i] == 'D' || s[i] == 'd')) {
    // A separate index and buffer hold the exponent until a digit proves it real: "5E+" still
    // gives 5. The buffer starts with "e" because strtod does not know the D form.
    size_t j = i + 1;
    std::string exponent = "e";
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) exponent += s[j++];
    if (digit(j)) {
      for (; digit(j); ++j) exponent += s[j];
      number += exponent;
    }
  }
  return std::strtod(number.c_str(), nullptr);
}

double RoundEven(double value) {
  // nearbyint follows the current rounding mode, which is to-nearest-even unless changed.
  return std::nearbyint(value);
}

int16_t ToInt16(double value) {
  double r = RoundEven(value);
  // The negated test also rejects NaN. 32767.5 rounds to 32768 and fails, while -32768.5 rounds to
  // -32768 and passes.
  if (!(r >= -32768 && r <= 32767)) throw Failure{kOverflow};
  return static_cast<int16_t>(r);
}

int32_t ToInt32(double value) {
  double r = RoundEven(value);
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) throw Failure{kOverflow};
  return static_cast<int32_t>(r);
}

int16_t IntValue(const std::string& text) { return ToInt16(NumericValue(text)); }

std::string Signed(long long n) { return (n >= 0 ? " " : "") + std::to_string(n); }

std::string SignedReal(double n) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.7g", n);
  std::string s = buf;
  return (n >= 0 ? " " : "") + s;
}

std::string Fixed(const std::string& text, size_t width, char pad) {
  if (text.size() >= width) return text.substr(0, width);
  return text + std::string(width - text.size(), pad);
}

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

std::string LTrim(const std::string& text) {
  size_t i = text.find_first_not_of(' ');
  return i == std::string::npos ? std::string() : text.substr(i);
}

std::string RTrim(const std::string& text) {
  size_t i = text.find_last_not_of(' ');
  return i == std::string::npos ? std::string() : text.substr(0, i + 1);
}

std::string Trim(const std::string& text) { return LTrim(RTrim(text)); }

// The caller must make sure that offset and offset + 1 both lie inside the text. Going through
// unsigned char keeps a byte above 127 from spreading its sign into the other half.
int16_t GetLE16(const std::string& bytes, size_t offset) {
  unsigned lo = static_cast<unsigned char>(bytes[offset]);
  unsigned hi = static_cast<unsigned char>(bytes[offset + 1]);
  return static_cast<int16_t>(static_cast<uint16_t>(lo | hi << 8));
}

void PutLE16(std::string& bytes, size_t offset, int16_t value) {
  uint16_t v = static_cast<uint16_t>(value);
  bytes[offset] = static_cast<char>(v & 0xff);
  bytes[offset + 1] = static_cast<char>(v >> 8);
}

}  // namespace cronella
