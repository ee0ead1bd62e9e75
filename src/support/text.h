// Text and number helpers shared by both programs. Texts are byte strings (code page 437).
#pragma once

#include <cstdint>
#include <string>

namespace cronella {

/// The leading-number value of a text: blanks anywhere are ignored, conversion stops at the
/// first character that cannot continue a number, and a text with no number gives 0.
double NumericValue(const std::string& text);
/// To the nearest integer, ties to even (as BASIC's integer conversion does).
double RoundEven(double value);
/// Rounded and checked to 16 bits; a value outside is failure 6 (overflow).
int16_t ToInt16(double value);
/// Rounded and checked to 32 bits (failure 6 outside).
int32_t ToInt32(double value);
/// The numeric value of a text, rounded to 16 bits.
int16_t IntValue(const std::string& text);

/// Decimal text with a leading blank for a number that is not negative (BASIC's STR$).
std::string Signed(long long n);
/// Decimal text of a single-precision number as BASIC prints it (" 2.5", "-3").
std::string SignedReal(double n);

/// Cut to `width` or padded on the right with `pad`.
std::string Fixed(const std::string& text, size_t width, char pad = ' ');
/// Only a-z change.
std::string Upper(std::string text);
std::string Trim(const std::string& text);
std::string LTrim(const std::string& text);
std::string RTrim(const std::string& text);
/// `count` copies of `c`.
inline std::string Repeat(char c, size_t count) { return std::string(count, c); }

/// 16-bit little-endian field access, byte by byte.
int16_t GetLE16(const std::string& bytes, size_t offset);
void PutLE16(std::string& bytes, size_t offset, int16_t value);

}  // namespace cronella
