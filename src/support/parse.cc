/*
 * Splits text into words by consuming it from the front: ParseWord shortens its argument, and
 * ParseLine calls it repeatedly on a copy.
 */
#include "support/parse.h"

namespace cronella {

void ParseWord(std::string& text, const std::string& separators, std::string& word) {
  word.clear();
  if (text.empty()) return;
  auto is_sep = [&](char c) { return separators.find(c) != std::string::npos; };
  const size_t n = text.size();
  size_t i = 0;
  while (i < n && is_sep(text[i])) ++i;
  size_t j = i;
  while (j < n && !is_sep(text[j])) ++j;
  // Skipping the whole run makes "5::10" give "5" and "10", with no empty word between.
  size_t k = j;
  while (k < n && is_sep(text[k])) ++k;
  if (i < n) word = text.substr(i, j - i);
  text = k < n ? text.substr(k) : std::string();
}

void ParseLine(const std::string& text, const std::string& separators,
               std::vector<std::string>& words) {
  std::string copy = text;
  for (std::string& element : words) {
    ParseWord(copy, separators, element);
    if (element.empty()) break;
  }
}

}  // namespace cronella
