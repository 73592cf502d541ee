#pragma once
// Known hallucinations of speech recognition: stock phrases from subtitled
// videos that Whisper models produce from silence or noise. They are removed
// when they stand as whole sentences at the beginning or the end of a
// transcript. Also the word splitting that recognises an echo of the
// vocabulary prompt.
//
// Thread safety: pure functions of their arguments; any thread.

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace quor::stt {

// Lower case, no punctuation, words separated by single blanks.
inline constexpr std::array<std::string_view, 8> RU_HALLUCINATIONS = {
    "спасибо за просмотр", "спасибо за внимание", "продолжение следует", "субтитры подогнал",
    "субтитры сделал",     "субтитры подготовил", "редактор субтитров",  "корректор субтитров",
};
inline constexpr std::array<std::string_view, 7> EN_HALLUCINATIONS = {
    "thanks for watching", "thank you for watching", "subscribe to our channel", "subscribe to the channel",
    "please subscribe",    "like and subscribe",     "see you next time",
};

// The text without leading and trailing sentences that are known phrases of
// the lists for `language` ("ru": Russian only, "en": English only, anything
// else: both). Sentences between the first and the last kept one stay, and
// the kept stretch is returned byte for byte. Empty when nothing is kept.
[[nodiscard]] std::string filter_hallucinations(std::string_view text, std::string_view language);

// Whether the sentence, trimmed, lower-cased, without punctuation and with
// its white space runs collapsed to single blanks, equals a listed phrase.
[[nodiscard]] bool is_hallucination_phrase(std::string_view sentence, std::string_view language);

// The text without the characters ! " ' , . : ; ? « » and U+2026.
[[nodiscard]] std::string strip_punctuation(std::string_view text);

// The lower-cased runs of alphabetic and numeric characters, in order, with
// duplicates.
[[nodiscard]] std::vector<std::string> hallucination_words(std::string_view text);

}  // namespace quor::stt
