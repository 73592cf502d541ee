#pragma once
// Unicode text helpers shared by the dictation's text rules: decoding with
// byte positions, per-code-point lower-casing, White_Space trimming, the
// Alphabetic and Numeric classes, and one whole-phrase replacer.
//
// Every function accepts any byte string. Bytes that do not form a valid
// UTF-8 sequence count as one character each; they are never alphanumeric or
// white space, lower-case to themselves and are copied through unchanged.
//
// Thread safety: every function here is pure and may be called from any
// thread; a PhraseReplacer is a value owned by one thread at a time.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quor::unicode {

// One character of a UTF-8 text: its code point and where its bytes lie.
// An invalid byte decodes to U+FFFD with `invalid` set and a length of 1.
struct Char {
  char32_t cp = 0;
  std::uint32_t offset = 0;  // byte offset in the text
  std::uint8_t length = 0;   // bytes, 1 to 4
  bool invalid = false;
};

// Decodes a character of two or more bytes (or an invalid byte) at `offset`.
[[nodiscard]] Char decode_multibyte(std::string_view text, std::size_t offset);

// Decodes the character that starts at byte `offset` (which must be inside
// `text`). Overlong forms, surrogates and values above U+10FFFF are invalid.
[[nodiscard]] inline Char decode_at(std::string_view text, std::size_t offset) {
  const auto b = static_cast<unsigned char>(text[offset]);
  if (b < 0x80) return Char{b, static_cast<std::uint32_t>(offset), 1, false};
  return decode_multibyte(text, offset);
}

// All characters of `text`, in order.
[[nodiscard]] std::vector<Char> decode(std::string_view text);

// Appends the UTF-8 form of a code point (U+FFFD for a surrogate or a value
// above U+10FFFF).
void append_utf8(std::string& out, char32_t cp);

// The number of characters (Unicode scalar values; invalid bytes count one
// each).
[[nodiscard]] std::size_t char_count(std::string_view text);

// Whether the whole text is valid UTF-8.
[[nodiscard]] bool is_valid_utf8(std::string_view text);

// The text with every invalid byte replaced by U+FFFD; valid text is returned
// unchanged.
[[nodiscard]] std::string to_valid_utf8(std::string_view text);

// The Unicode White_Space property.
[[nodiscard]] bool is_white_space(char32_t cp);
// The Unicode Alphabetic property.
[[nodiscard]] bool is_alphabetic(char32_t cp);
// The numeric general categories: Nd, Nl and No.
[[nodiscard]] bool is_numeric(char32_t cp);
[[nodiscard]] inline bool is_alphanumeric(char32_t cp) {
  return is_alphabetic(cp) || is_numeric(cp);
}

// The text without White_Space characters at both ends (a view into `text`).
[[nodiscard]] std::string_view trim(std::string_view text);
[[nodiscard]] inline bool is_blank(std::string_view text) {
  return trim(text).empty();
}

// Appends the full lower-case mapping of one code point, without context or
// language rules: "Σ" always becomes "σ", "İ" becomes "i̇" (two code points).
void append_lower(std::string& out, char32_t cp);

// The whole text lower-cased character by character (see append_lower);
// invalid bytes are copied unchanged.
[[nodiscard]] std::string to_lower(std::string_view text);

// A key that is equal for two code points exactly when their full lower-case
// mappings are equal. (The replacer gives invalid bytes keys of their own,
// outside the code point range, that equal only the same byte.)
[[nodiscard]] char32_t lower_key(char32_t cp);

// ASCII-only case-insensitive equality.
[[nodiscard]] bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

// Whole-phrase replacement. A phrase matches at a position when the text's
// characters from there compare equal to the phrase's, each character by its
// lower-case form (lower_key); a match counts only when the character before
// it and the character after it, where they exist, are not alphanumeric. The
// text is scanned from its start; a counted match is replaced and scanning
// goes on after it, so every non-overlapping occurrence is replaced and a
// replacement is never scanned by the same call. An empty phrase changes
// nothing.
//
// A PhraseReplacer keeps the text decoded between calls, together with a
// filter of the character pairs that occur in it, so a long series of phrases
// that mostly do not occur costs little more than decoding each phrase.
class PhraseReplacer {
 public:
  explicit PhraseReplacer(std::string text);

  // Replaces every counted occurrence of `phrase` by `replacement`; returns
  // whether anything was replaced.
  bool replace(std::string_view phrase, std::string_view replacement);

  // Whether the lower-cased phrase occurs anywhere in the text, ignoring word
  // boundaries. When it does not, no phrase that contains it can match.
  [[nodiscard]] bool contains(std::string_view phrase) const;

  [[nodiscard]] const std::string& text() const& { return text_; }
  [[nodiscard]] std::string text() && { return std::move(text_); }

 private:
  // Decodes the whole text.
  void index();
  // Rebuilds the pair filter from keys_.
  void index_pairs();
  // Decodes `phrase` into `phrase_keys_`; false when some pair of adjacent
  // phrase characters never occurs in the text (so the phrase cannot either).
  bool prepare(std::string_view phrase);
  // Whether every adjacent pair of `keys` may occur in the text.
  [[nodiscard]] bool pairs_present(const std::vector<char32_t>& keys) const;

  std::string text_;
  std::vector<char32_t> keys_;         // lower_key per character
  std::vector<std::uint32_t> starts_;  // byte offset per character, plus the end
  std::vector<bool> alnum_;            // is_alphanumeric per character
  std::vector<std::uint64_t> pairs_;   // bit set of hashed adjacent key pairs of the text
  std::vector<char32_t> phrase_keys_;  // scratch
  bool has_invalid_ = false;           // the text holds invalid UTF-8
};

// One call of the replacer on a plain text.
[[nodiscard]] std::string replace_whole_phrase(std::string_view text, std::string_view phrase,
                                               std::string_view replacement);

// A phrase and what replaces it (views: the texts must outlive the call
// that takes them).
struct PhrasePair {
  std::string_view find;
  std::string_view replace;
};

// Orders `items` by the character length of `phrase_of(item)`, longest first,
// keeping the order of items of equal length.
template <class T, class Proj>
void sort_longest_first(std::vector<T>& items, Proj phrase_of) {
  std::vector<std::pair<std::size_t, T>> keyed;
  keyed.reserve(items.size());
  for (auto& item : items) keyed.emplace_back(char_count(phrase_of(item)), std::move(item));
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  items.clear();
  for (auto& [len, item] : keyed) items.push_back(std::move(item));
}

// Applies the pairs longest phrase first (stable for equal lengths), each to
// the text that the previous one produced.
[[nodiscard]] std::string replace_phrases(std::string text, std::vector<PhrasePair> pairs);

}  // namespace quor::unicode
