// A text as a row of bits (bit 1 is the highest bit of the first character), and 16-bit
// integers as texts of "0" and "1". A bit number outside the text is failure 5.
#pragma once

#include <cstdint>
#include <string>

namespace cronella {

void BitGet(const std::string& bits, int16_t n, int16_t& result);
void BitPut(std::string& bits, int16_t n, int16_t value);
std::string Bin2BinStr(int16_t number);
int16_t BinStr2Bin(const std::string& text);

}  // namespace cronella
