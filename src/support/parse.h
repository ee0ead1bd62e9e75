// Word splitting at a set of separator characters, shared by both programs.
#pragma once

#include <string>
#include <vector>

namespace cronella {

/// Takes the first word off `text`: leading separators are skipped, the word runs to the next
/// separator, and `text` is left holding what follows the run of separators after it.
void ParseWord(std::string& text, const std::string& separators, std::string& word);

/// Fills `words` (its size is the array's bound) from index 0 on with ParseWord, stopping at
/// the first empty word; later elements keep their contents, words beyond the end are dropped.
void ParseLine(const std::string& text, const std::string& separators,
               std::vector<std::string>& words);

}  // namespace cronella
