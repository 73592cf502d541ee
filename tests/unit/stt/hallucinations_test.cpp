/*
 * Pins down how known filler phrases are removed from transcripts. The filter drops matching
 * sentences from the start and end of a text, with the language code deciding which phrases apply.
 * Matching ignores case, listed punctuation and spacing, and the helpers for stripping punctuation
 * and splitting words are tested on their own.
 */
#include "stt/hallucinations.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace quor::stt {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(FilterHallucinations, Cases) {
  struct Case {
    std::string text;
    // "ru" applies the Russian phrases and "multi" both sets. "en" applies the English ones, and
    // so does "de", a code with no phrases of its own here.
    std::string language;
    std::string expected;
  };
  const Case cases[] = {
      {"Спасибо за просмотр!", "ru", ""},
      {"Спасибо за просмотр!", "multi", ""},
      {"Спасибо за просмотр!", "en", "Спасибо за просмотр!"},
      {"Thanks for watching!", "ru", "Thanks for watching!"},
      {"Thanks for watching!", "de", ""},
      {"Hello. Thanks for watching!", "en", "Hello."},
      {"Thanks for watching! Hello. Thanks for watching!", "en", "Hello."},
      {"Hello. Thanks for watching! World.", "en", "Hello. Thanks for watching! World."},
      {"Thanks for watching!!! Bye", "en", "Bye"},
      {"Hi\nthank you for watching", "en", "Hi"},
      {"  Привет.   Продолжение следует…  ", "ru", "Привет."},
      {"Субтитры сделал DimaTorzok. Редактор субтитров А.Синецкая", "ru",
       "Субтитры сделал DimaTorzok. Редактор субтитров А.Синецкая"},
      {"…", "en", "…"},  // only punctuation: normalises to nothing and stays
      {"", "en", ""},
      {"   \n\n  ", "en", ""},
      {"Please subscribe. Like and subscribe! See you next time", "multi", ""},
      {"Hello\xFF. Thanks for watching", "en", "Hello\xFF."},  // invalid bytes pass through
      {"Ok?! «Спасибо, за внимание»...", "multi", "Ok?!"},
  };
  // A phrase between two spoken sentences stays, as in the "World." case. Only a run that touches
  // either end is cut.
  for (const auto& c : cases) {
    EXPECT_EQ(filter_hallucinations(c.text, c.language), c.expected) << c.text << " [" << c.language << "]";
  }
}

TEST(IsHallucinationPhrase, NormalisesCasePunctuationAndSpacing) {
  struct Case {
    std::string sentence;
    bool expected;
  };
  // The whole sentence must match, so one extra word is enough to keep it. A no-break space counts
  // as spacing, but a zero-width space does not.
  const Case cases[] = {
      {"THANKS, FOR WATCHING...", true},
      {"  thank\tyou\u00A0for   watching!  ", true},
      {"\"See you next time\"", true},
      {"Thanks for watching you", false},
      {"Thanks-for watching", false},  // a hyphen is not removed
      {"thanks for watching\u200B", false},
      {"ПРОДОЛЖЕНИЕ СЛЕДУЕТ", true},
      {"", false},
      {"!!!", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_hallucination_phrase(c.sentence, "multi"), c.expected) << c.sentence;
}

TEST(StripPunctuation, RemovesOnlyTheListedCharacters) {
  EXPECT_EQ(strip_punctuation("a!\"',.:;?«»…b-c(d)—e"), "ab-c(d)—e");
}

TEST(HallucinationWords, SplitsAtEverythingButLettersAndDigits) {
  EXPECT_THAT(hallucination_words("Kubernetes-кластер, mp3!"), ElementsAre("kubernetes", "кластер", "mp3"));
  EXPECT_THAT(hallucination_words("it's IT's"), ElementsAre("it", "s", "it", "s"));
  // The literal is split because "b" is a hex digit and would otherwise be read as part of the
  // \xFF escape. The invalid byte separates two words.
  EXPECT_THAT(hallucination_words("a\xFF"
                                  "b"),
              ElementsAre("a", "b"));
  EXPECT_THAT(hallucination_words(" ,.-"), IsEmpty());
  EXPECT_THAT(hallucination_words(""), IsEmpty());
}

TEST(FilterHallucinations, LongTranscriptKeepsItsMiddle) {
  std::string body;
  for (int i = 0; i < 2000; ++i) body += "Sentence number " + std::to_string(i) + ". ";
  // Drops the space after the last sentence, since the filtered text comes back without one.
  body.pop_back();
  const std::string text = "Thanks for watching. " + body + " Thanks for watching.";
  EXPECT_EQ(filter_hallucinations(text, "en"), body);
}

}  // namespace
}  // namespace quor::stt
