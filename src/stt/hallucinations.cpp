/*
 * Cuts known phrases from both ends of a transcript by splitting it into sentences and comparing
 * each, in a normalised form, with fixed lists. Sentences are held as byte ranges of the original
 * text, so the comparison can change case and drop punctuation while the result is still copied
 * unchanged from the source. Punctuation removal also serves that normalisation, and the word
 * splitter works independently of the sentence code.
 */
#include "stt/hallucinations.h"

#include <algorithm>

#include "core/unicode.h"

namespace quor::stt {
namespace {

bool is_terminator(char32_t cp) {
  return cp == U'\n' || cp == U'!' || cp == U'.' || cp == U'?' || cp == U'…';
}

bool is_stripped_punctuation(char32_t cp) {
  switch (cp) {
    case U'!':
    case U'"':
    case U'\'':
    case U',':
    case U'.':
    case U':':
    case U';':
    case U'?':
    case U'«':
    case U'»':
    case U'…': return true;
    default: return false;
  }
}

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view phrase) {
  return std::find(list.begin(), list.end(), phrase) != list.end();
}

// Trimmed, lower-cased, unpunctuated, with single blanks between words.
std::string normalise_sentence(std::string_view sentence) {
  // Punctuation is deleted, not replaced by a blank, so "don't" becomes "dont" and "one,two"
  // becomes the single word "onetwo".
  const std::string bare = strip_punctuation(unicode::to_lower(unicode::trim(sentence)));
  std::string out;
  bool pending_blank = false;
  for (std::size_t i = 0; i < bare.size();) {
    unicode::Char c = unicode::decode_at(bare, i);
    if (!c.invalid && unicode::is_white_space(c.cp)) {
      // A blank is noted only after some output and written only before the next character, so
      // blanks that removed quotes leave at the ends vanish: "« Thanks  for watching »" gives
      // "thanks for watching".
      pending_blank = !out.empty();
    } else {
      if (pending_blank) out += ' ';
      pending_blank = false;
      out.append(bare, i, c.length);
    }
    i += c.length;
  }
  return out;
}

struct Span {
  std::size_t begin;
  std::size_t end;
};

// Sentences as byte ranges of `text`, trimmed, empty ones dropped. A sentence
// ends after a run of terminators.
std::vector<Span> sentences(std::string_view text) {
  std::vector<Span> out;
  auto add = [&](std::size_t begin, std::size_t end) {
    std::string_view s = unicode::trim(text.substr(begin, end - begin));
    if (!s.empty()) {
      // The subtraction relies on `unicode::trim` returning a view into `text` itself.
      std::size_t b = static_cast<std::size_t>(s.data() - text.data());
      out.push_back({b, b + s.size()});
    }
  };
  std::size_t start = 0;
  bool in_run = false;
  for (std::size_t i = 0; i < text.size();) {
    unicode::Char c = unicode::decode_at(text, i);
    const bool term = !c.invalid && is_terminator(c.cp);
    // The sentence closes at the first character after the run, so "Hi?! Bye" gives "Hi?!" and
    // "Bye".
    if (in_run && !term) {
      add(start, i);
      start = i;
    }
    in_run = term;
    i += c.length;
  }
  if (start < text.size()) add(start, text.size());
  return out;
}

}  // namespace

std::string strip_punctuation(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    unicode::Char c = unicode::decode_at(text, i);
    if (c.invalid || !is_stripped_punctuation(c.cp)) out.append(text.substr(i, c.length));
    i += c.length;
  }
  return out;
}

bool is_hallucination_phrase(std::string_view sentence, std::string_view language) {
  const std::string n = normalise_sentence(sentence);
  // A sentence of punctuation alone is no phrase, so it stops the trimming like ordinary text.
  if (n.empty()) return false;
  if (language == "ru") return listed(RU_HALLUCINATIONS, n);
  if (language == "en") return listed(EN_HALLUCINATIONS, n);
  return listed(RU_HALLUCINATIONS, n) || listed(EN_HALLUCINATIONS, n);
}

std::string filter_hallucinations(std::string_view text, std::string_view language) {
  const std::vector<Span> parts = sentences(text);
  auto is_phrase = [&](const Span& s) {
    return is_hallucination_phrase(text.substr(s.begin, s.end - s.begin), language);
  };
  auto first = std::find_if_not(parts.begin(), parts.end(), is_phrase);
  // Covers a text without sentences as well as one made of phrases only.
  if (first == parts.end()) return {};
  // Stops at the latest at `first`, which is not a phrase.
  auto last = std::find_if_not(parts.rbegin(), std::make_reverse_iterator(first), is_phrase);
  // Both iterators refer to kept sentences, possibly the same one: "Thanks for watching. Hello.
  // See you next time." gives "Hello."
  return std::string(text.substr(first->begin, last->end - first->begin));
}

std::vector<std::string> hallucination_words(std::string_view text) {
  const std::string lower = unicode::to_lower(text);
  std::vector<std::string> words;
  std::string current;
  for (std::size_t i = 0; i < lower.size();) {
    unicode::Char c = unicode::decode_at(lower, i);
    if (!c.invalid && unicode::is_alphanumeric(c.cp)) {
      current.append(lower, i, c.length);
    } else if (!current.empty()) {
      words.push_back(std::move(current));
      // A moved-from string has an unspecified value, so it is emptied before the next word.
      current.clear();
    }
    i += c.length;
  }
  if (!current.empty()) words.push_back(std::move(current));
  return words;
}

}  // namespace quor::stt
