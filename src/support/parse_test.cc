/*
 * Checks the splitter with a table of single words and with word lists whose elements already hold
 * text.
 */
#include "support/parse.h"

#include <gtest/gtest.h>

namespace cronella {
namespace {

struct WordCase {
  std::string text, separators, word, rest;
};

TEST(ParseWord, TakesTheFirstWordAndLeavesTheRest) {
  const WordCase cases[] = {
      {"  AB  CD", " ", "AB", "CD"},
      {"AB", " ", "AB", ""},
      {"   ", " ", "", ""},
      {"", " ", "", ""},
      {"A;B,C", ",;", "A", "B,C"},
      {"N5:30", "N", "5:30", ""},
      {"NN5", "N", "5", ""},
      {"WAITUP:2:30", ":", "WAITUP", "2:30"},
  };
  for (const WordCase& c : cases) {
    // The old content shows that ParseWord clears the word even when the text is empty or all
    // separators.
    std::string text = c.text, word = "junk";
    ParseWord(text, c.separators, word);
    EXPECT_EQ(word, c.word) << c.text;
    EXPECT_EQ(text, c.rest) << c.text;
  }
}

TEST(ParseLine, StopsAtTheFirstEmptyWordAndDropsExtraWords) {
  std::vector<std::string> a(3);
  ParseLine("5::10:Y", ":", a);
  EXPECT_EQ(a, (std::vector<std::string>{"5", "10", "Y"}));
  ParseLine("1:2:3:4", ":", a);
  EXPECT_EQ(a, (std::vector<std::string>{"1", "2", "3"}));
  // After "5" the copy is empty, so element 1 is cleared and the loop stops before "Z".
  std::vector<std::string> b{"X", "Y", "Z"};
  ParseLine("5", ":", b);
  EXPECT_EQ(b, (std::vector<std::string>{"5", "", "Z"}));
}

}  // namespace
}  // namespace cronella
