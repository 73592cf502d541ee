/*
 * Checks the expansion of snippet commands in dictated text: an add word in one of several forms,
 * followed by a trigger, is replaced by the snippet's body. Snippets are applied one after
 * another, longer triggers first, so a later one can also match text that an earlier body put in.
 * Text without a complete command must come back unchanged, invalid bytes included.
 */
#include "snippets/snippets.h"

#include <gtest/gtest.h>

#include <vector>

namespace quor {
namespace {

const std::vector<Snippet> kSignature = {{"подпись", "С уважением,\nИван"}};

TEST(ExpandSnippets, CommandWordsSeparatorsAndMarks) {
  struct Case {
    const char* in;
    const char* out;
  };
  // A comma may follow either word and a mark after the trigger is swallowed, but both must be
  // whole words: "передобавь", "подписью" and "подпись2" match nothing.
  const Case cases[] = {
      {"Жду ответа. Добавь подпись.", "Жду ответа. С уважением,\nИван"},
      {"ДОБАВЬ ПОДПИСЬ", "С уважением,\nИван"},
      {"Жду ответа, добавь, подпись", "Жду ответа, С уважением,\nИван"},
      {"Добавить подпись!", "С уважением,\nИван"},
      {"добавьте подпись?", "С уважением,\nИван"},
      {"добавьте, подпись, и всё", "С уважением,\nИван и всё"},
      {"передобавь подпись", "передобавь подпись"},
      {"добавь подписью", "добавь подписью"},
      {"добавь подпись2", "добавь подпись2"},
      {"добавь  подпись", "добавь  подпись"},  // two spaces are no separator
      {"подпись", "подпись"},                  // the trigger alone is not a command
      {"добавь подпись и добавь подпись.", "С уважением,\nИван и С уважением,\nИван"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(expand_snippets(kSignature, c.in), c.out) << c.in;
}

TEST(ExpandSnippets, LongerTriggerFirstAndStableOrder) {
  const std::vector<Snippet> snippets = {{"подпись", "SHORT"}, {"подпись офис", "LONG"}};
  // Applying the short trigger first would leave "офис" behind, as happens in the next check,
  // where the comma breaks up the long trigger.
  EXPECT_EQ(expand_snippets(snippets, "добавь подпись офис."), "LONG");
  EXPECT_EQ(expand_snippets(snippets, "добавь подпись, офис"), "SHORT офис");

  // Equal lengths keep the list order: the first body may hold the second
  // snippet's command, which the second then expands.
  const std::vector<Snippet> chained = {{"раз", "добавь два"}, {"два", "2"}};
  EXPECT_EQ(expand_snippets(chained, "добавь раз"), "2");
  const std::vector<Snippet> unchained = {{"два", "2"}, {"раз", "добавь два"}};
  // "два" has already had its turn when "раз" puts its command in, so the command stays as text.
  EXPECT_EQ(expand_snippets(unchained, "добавь раз"), "добавь два");
}

TEST(ExpandSnippets, EmptyListOrBlankTriggerChangesNothing) {
  EXPECT_EQ(expand_snippets({}, "добавь подпись"), "добавь подпись");
  const std::vector<Snippet> blank = {{"", "BODY"}, {" ", "BODY"}};
  // If blank triggers were not skipped, the add word with a separator would already be a command
  // and BODY would appear.
  for (const char* text : {"добавь ", "текст, добавь ", "добавь .", "добавь , x", "добавьте  !"}) {
    EXPECT_EQ(expand_snippets(blank, text), text) << text;
  }
}

TEST(ExpandSnippets, LongDictationAndOddInput) {
  // About a 15-minute dictation with a hundred commands among invalid bytes.
  std::string text;
  std::string expected;
  for (int i = 0; i < 100; ++i) {
    const std::string filler = std::string(140, 'x') + " \xFF ";
    text += filler + "добавь подпись, ";
    expected += filler + "С уважением,\nИван ";
  }
  EXPECT_EQ(expand_snippets(kSignature, text), expected);
  for (const char* odd : {"", "   ", "!!!...,,,", "\xD0", "добавь", "добавь \xFF"}) {
    EXPECT_EQ(expand_snippets(kSignature, odd), odd);
  }
}

TEST(MatchSnippet, ReplacesWholeCaseInsensitiveOccurrences) {
  EXPECT_EQ(match_snippet("Добавь Подпись. x", "добавь подпись.", "B"), "B x");
  EXPECT_EQ(match_snippet("добавь подпись", "", "B"), "добавь подпись");
  EXPECT_EQ(match_snippet("добавь подписька", "добавь подпись", "B"), "добавь подписька");
}

}  // namespace
}  // namespace quor
