/*
 * Builds and reads the texts that pass between the service and the DOS side. A finished run's
 * output goes through the CP437 conversion, is cut into lines and trimmed from the front to fit
 * the buffer; receipts share the same header line and can be parsed back.
 */
#include "bridge/answer.h"

#include <map>
#include <vector>

#include "platform/console.h"

namespace cronella {
namespace bridge {
namespace {

std::string Header(const std::string& nonce, const std::string& value) {
  return "CRB 1 " + (nonce.empty() ? std::string("00000000") : nonce) + " " + value + "\r\n";
}

// Reverse table from a glyph's UTF-8 bytes to its CP437 byte, built on the first call. Only 128 to
// 255 are entered, since ASCII is copied without a lookup.
const std::map<std::string, char>& Glyphs() {
  static const std::map<std::string, char> table = [] {
    std::map<std::string, char> t;
    for (int c = 128; c < 256; ++c) t.emplace(Cp437Glyph(static_cast<unsigned char>(c)), static_cast<char>(c));
    return t;
  }();
  return table;
}

}  // namespace

std::string Utf8ToCp437(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte gives the sequence length: 0xE2 shifted right by 4 is 14, so 3 bytes. A stray
    // 0x80 matches no pattern and gives 0; it costs one "?" and one byte, so decoding resumes at
    // the next byte.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > text.size()) {
      out += '?';
      ++i;
      continue;
    }
    if (len == 1) {
      out += static_cast<char>(c);
    } else {
      auto found = Glyphs().find(text.substr(i, len));
      out += found == Glyphs().end() ? '?' : found->second;
    }
    i += len;
  }
  return out;
}

std::string AnswerText(const std::string& nonce, int status, const std::string& output) {
  std::string head = Header(nonce, std::to_string(status));
  std::vector<std::string> lines;
  std::string line;
  for (char c : Utf8ToCp437(output)) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (c != '\r') {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  while (!lines.empty() && lines.back().find_first_not_of(' ') == std::string::npos) lines.pop_back();
  // The last lines that fit: the end of a run says the most.
  size_t room = kMaxAnswerBytes - head.size(), used = 0, first = lines.size();
  while (first > 0 && used + lines[first - 1].size() + 2 <= room) used += lines[--first].size() + 2;
  std::string body;
  for (size_t i = first; i < lines.size(); ++i) body += lines[i] + "\r\n";
  return head + body;
}

std::string ReceiptText(const std::string& nonce, unsigned long count, const std::string& state) {
  return Header(nonce, std::to_string(count) + " " + state);
}

std::optional<Receipt> ParseReceipt(const std::string& text) {
  // The blank required at offset 14 holds the nonce to the eight characters at 6 to 13.
  if (text.size() < 17 || text.compare(0, 6, "CRB 1 ") != 0 || text[14] != ' ') return std::nullopt;
  Receipt r;
  r.nonce = text.substr(6, 8);
  size_t at = 15;
  // Digits are no longer taken once the count reaches 100000000000, which keeps a 64-bit count
  // from overflowing. A digit left over is not a blank, so the state then stays empty.
  while (at < text.size() && text[at] >= '0' && text[at] <= '9' && r.count < 100000000000UL)
    r.count = r.count * 10 + static_cast<unsigned long>(text[at++] - '0');
  if (at == 15) return std::nullopt;
  if (at < text.size() && text[at] == ' ') {
    size_t end = text.find_first_of("\r\n", ++at);
    r.state = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
  }
  return r;
}

}  // namespace bridge
}  // namespace cronella
