// Placeholder until the full table lands.
#include "platform/console.h"

namespace cronella {

const char* Cp437Glyph(unsigned char c) {
  static char ascii[128][2];
  if (c >= 32 && c < 127) {
    ascii[c][0] = static_cast<char>(c);
    ascii[c][1] = 0;
    return ascii[c];
  }
  return "?";
}

std::string Cp437ToUtf8(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) out += c == '\n' ? "\n" : Cp437Glyph(c);
  return out;
}

}  // namespace cronella
