/*
 * Walks UTF-8 text character by character to count, validate, trim, lower-case and replace
 * phrases. The walks step by the decoded length, which is at least 1 even for a bad byte, so they
 * cannot stall. Character tests settle ASCII inline and ask ICU about the rest. PhraseReplacer
 * holds its text as parallel arrays of comparison keys, byte starts and alphanumeric flags, plus a
 * bit filter of adjacent pairs. replace() tries the filter, matches on keys, cuts the text at the
 * byte starts, and must leave all of these in step with the new text for the next call.
 */
#include "core/unicode.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstring>

namespace quor::unicode {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
// Keys outside the code point range: one for the only character whose full
// lower-case mapping is longer than one code point, and one per invalid byte.
constexpr char32_t kDottedCapitalIKey = 0x110000 + 0x130;
constexpr char32_t kInvalidByteKeyBase = 0x120000;

bool is_continuation(unsigned char b) {
  return (b & 0xC0) == 0x80;
}

}  // namespace

Char decode_multibyte(std::string_view text, std::size_t offset) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  const unsigned char b0 = s[offset];
  Char c;
  c.offset = static_cast<std::uint32_t>(offset);
  // Consumes a single byte, so decoding resumes right behind it: E2 82 41 gives two invalid
  // characters and then 'A'.
  auto invalid = [&] {
    c.cp = kReplacement;
    c.length = 1;
    c.invalid = true;
    return c;
  };
  std::size_t len;
  char32_t cp;
  char32_t min;
  // C0 and C1 could only start overlong forms and F5 upwards would pass U+10FFFF, so they end in
  // invalid() like a stray continuation byte. Each branch keeps the payload bits of the lead byte
  // and the smallest value its length may encode.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return invalid();
  }
  // Must come before the loop, which reads up to offset + len - 1.
  if (offset + len > n) return invalid();
  for (std::size_t i = 1; i < len; ++i) {
    if (!is_continuation(s[offset + i])) return invalid();
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    cp = (cp << 6) | (s[offset + i] & 0x3F);
  }
  // Catches sequences of the right shape with a forbidden value: E0 80 80 yields 0, below 0x800;
  // ED A0 80 yields the surrogate 0xD800; F4 90 80 80 yields 0x110000.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return invalid();
  c.cp = cp;
  c.length = static_cast<std::uint8_t>(len);
  return c;
}

std::vector<Char> decode(std::string_view text) {
  std::vector<Char> out;
  // The byte count is an upper bound on the character count, so the vector does not grow in the
  // loop.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    Char c = decode_at(text, i);
    i += c.length;
    out.push_back(c);
  }
  return out;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    // For example, U+0307 becomes CC 87: 0x307 >> 6 is 0x0C, and the low six bits are 0x07.
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::size_t char_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++count) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
    } else {
      i += decode_at(text, i).length;
    }
  }
  return count;
}

bool is_valid_utf8(std::string_view text) {
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    // Runs of ASCII (most of a dictation's text) eight bytes at a time.
    std::uint64_t word;
    while (i + 8 <= n) {
      std::memcpy(&word, text.data() + i, 8);
      // A set high bit marks a non-ASCII byte somewhere in the word, whatever the byte order. The
      // code below then advances by one character and the word test is tried again.
      if (word & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i >= n) break;
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    Char c = decode_multibyte(text, i);
    if (c.invalid) return false;
    i += c.length;
  }
  return true;
}

std::string to_valid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    Char c = decode_at(text, i);
    if (c.invalid) {
      // U+FFFD takes three bytes, so the result can outgrow the reserved size: 'a', FF, 'b'
      // becomes five bytes.
      append_utf8(out, kReplacement);
    } else {
      out.append(text.substr(i, c.length));
    }
    i += c.length;
  }
  return out;
}

bool is_white_space(char32_t cp) {
  if (cp < 0x80) return cp == ' ' || (cp >= 0x09 && cp <= 0x0D);
  return u_isUWhiteSpace(static_cast<UChar32>(cp));
}

bool is_alphabetic(char32_t cp) {
  // Setting bit 0x20 folds upper case onto lower case without letting neighbours in: '@' becomes
  // 0x60 and '[' becomes 0x7B, both outside 'a' to 'z'.
  if (cp < 0x80) return (cp | 0x20) >= 'a' && (cp | 0x20) <= 'z';
  return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_ALPHABETIC);
}

bool is_numeric(char32_t cp) {
  if (cp < 0x80) return cp >= '0' && cp <= '9';
  switch (u_charType(static_cast<UChar32>(cp))) {
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER: return true;
    default: return false;
  }
}

std::string_view trim(std::string_view text) {
  // `begin` equal to the text size means that no character to keep was seen yet. `end` moves with
  // each kept character, so inner white space stays: "  ab " gives begin 2 and end 4.
  std::size_t begin = text.size();
  std::size_t end = 0;
  for (std::size_t i = 0; i < text.size();) {
    Char c = decode_at(text, i);
    if (c.invalid || !is_white_space(c.cp)) {
      if (begin == text.size()) begin = i;
      end = i + c.length;
    }
    i += c.length;
  }
  if (begin == text.size()) return text.substr(text.size());
  return text.substr(begin, end - begin);
}

// ICU's simple lower-case mapping equals the full mapping for every code point
// except U+0130, whose full mapping is "i" + U+0307 (the unit tests check this
// against ICU's full mapping over the whole code space).
void append_lower(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp >= 'A' && cp <= 'Z' ? cp + 0x20 : cp);
  } else if (cp == 0x130) {
    out += 'i';
    append_utf8(out, 0x307);
  } else {
    append_utf8(out, static_cast<char32_t>(u_tolower(static_cast<UChar32>(cp))));
  }
}

std::string to_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    Char c = decode_at(text, i);
    if (c.invalid) {
      // Copies the byte itself, because c.cp is U+FFFD here and would change the text.
      out += text[i];
    } else {
      append_lower(out, c.cp);
    }
    i += c.length;
  }
  return out;
}

char32_t lower_key(char32_t cp) {
  if (cp < 0x80) return cp >= 'A' && cp <= 'Z' ? cp + 0x20 : cp;
  // ICU's simple mapping gives plain 'i' here, which would make this letter match "i". With a key
  // of its own it matches only itself, not the two-character sequence "i" + U+0307 either.
  if (cp == 0x130) return kDottedCapitalIKey;
  return static_cast<char32_t>(u_tolower(static_cast<UChar32>(cp)));
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  // Folding maps one byte to one byte, so texts of different byte lengths cannot be equal.
  // Non-ASCII letters must match byte for byte.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto fold = [](char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch + 0x20) : ch; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

namespace {

// Keys of a text; invalid bytes get a key naming the byte itself.
// Returns whether the text held invalid bytes.
bool keys_of(std::string_view text, std::vector<char32_t>& keys, std::vector<std::uint32_t>* starts,
             std::vector<bool>* alnum) {
  bool invalid = false;
  keys.clear();
  keys.reserve(text.size());
  // `starts` and `alnum` may be null: a phrase needs only its keys.
  if (starts) {
    starts->clear();
    starts->reserve(text.size() + 1);
  }
  if (alnum) {
    alnum->clear();
    alnum->reserve(text.size());
  }
  for (std::size_t i = 0; i < text.size();) {
    Char c = decode_at(text, i);
    invalid |= c.invalid;
    // Uses the raw byte, since c.cp is U+FFFD for each invalid byte and would make different bad
    // bytes equal each other and a real U+FFFD.
    keys.push_back(c.invalid ? kInvalidByteKeyBase + static_cast<unsigned char>(text[i]) : lower_key(c.cp));
    if (starts) starts->push_back(static_cast<std::uint32_t>(i));
    if (alnum) alnum->push_back(!c.invalid && is_alphanumeric(c.cp));
    i += c.length;
  }
  // The extra entry gives a match at the end of the text an end offset: replace() reads
  // starts_[start + m] with start + m up to the character count.
  if (starts) starts->push_back(static_cast<std::uint32_t>(text.size()));
  return invalid;
}

// Must stay a power of two, as pair_hash masks with kPairBits - 1, and a multiple of 64 for the
// word array.
constexpr std::size_t kPairBits = 1u << 16;

std::size_t pair_hash(char32_t a, char32_t b) {
  // Different multipliers make the order of the pair count. The arithmetic wraps in 32 bits, and
  // the upper half is folded into the 16 bits that are kept.
  const std::uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u;
  return (h ^ (h >> 16)) & (kPairBits - 1);
}

}  // namespace

PhraseReplacer::PhraseReplacer(std::string text) : text_(std::move(text)) {
  index();
}

void PhraseReplacer::index() {
  has_invalid_ = keys_of(text_, keys_, &starts_, &alnum_);
  index_pairs();
}

void PhraseReplacer::index_pairs() {
  pairs_.assign(kPairBits / 64, 0);
  for (std::size_t i = 1; i < keys_.size(); ++i) {
    const std::size_t h = pair_hash(keys_[i - 1], keys_[i]);
    // Hash 130, for example, sets bit 2 of word 2.
    pairs_[h / 64] |= std::uint64_t{1} << (h % 64);
  }
}

bool PhraseReplacer::pairs_present(const std::vector<char32_t>& keys) const {
  for (std::size_t i = 1; i < keys.size(); ++i) {
    const std::size_t h = pair_hash(keys[i - 1], keys[i]);
    // A clear bit proves the pair absent. Set bits prove nothing: "ab bc" holds both pairs of
    // "abc" but not the phrase, and hashes can collide. Phrases of fewer than two characters have
    // no pair and pass.
    if (!(pairs_[h / 64] & (std::uint64_t{1} << (h % 64)))) return false;
  }
  return true;
}

bool PhraseReplacer::prepare(std::string_view phrase) {
  keys_of(phrase, phrase_keys_, nullptr, nullptr);
  return pairs_present(phrase_keys_);
}

bool PhraseReplacer::contains(std::string_view phrase) const {
  std::vector<char32_t> pk;
  keys_of(phrase, pk, nullptr, nullptr);
  if (pk.empty()) return true;
  if (!pairs_present(pk)) return false;
  return std::search(keys_.begin(), keys_.end(), pk.begin(), pk.end()) != keys_.end();
}

bool PhraseReplacer::replace(std::string_view phrase, std::string_view replacement) {
  if (!prepare(phrase)) return false;
  const std::vector<char32_t>& pk = phrase_keys_;
  const std::size_t m = pk.size();
  const std::size_t n = keys_.size();
  // Must precede the search: pk[0] needs a non-empty phrase, and the unsigned n - m + 1 would wrap
  // for a phrase longer than the text.
  if (m == 0 || m > n) return false;

  std::vector<std::size_t> matches;  // character index of each counted match
  std::size_t s = 0;
  while (s + m <= n) {
    // Looks for the first key only where the whole phrase still fits. With n = 10 and m = 3 a miss
    // returns 8, and 8 + 3 > 10 ends the loop.
    auto it = std::find(keys_.begin() + static_cast<std::ptrdiff_t>(s),
                        keys_.begin() + static_cast<std::ptrdiff_t>(n - m + 1), pk[0]);
    s = static_cast<std::size_t>(it - keys_.begin());
    if (s + m > n) break;
    const std::size_t e = s + m;
    // The neighbours are judged in the old text, even where an adjacent match is about to be
    // replaced.
    if (std::equal(pk.begin() + 1, pk.end(), keys_.begin() + static_cast<std::ptrdiff_t>(s + 1)) &&
        (s == 0 || !alnum_[s - 1]) && (e == n || !alnum_[e])) {
      matches.push_back(s);
      s = e;
    } else {
      s += 1;
    }
  }
  if (matches.empty()) return false;

  std::string out;
  out.reserve(text_.size() + matches.size() * replacement.size());
  std::size_t copied = 0;  // byte offset copied so far
  for (std::size_t start : matches) {
    out.append(text_, copied, starts_[start] - copied);
    out.append(replacement);
    copied = starts_[start + m];
  }
  out.append(text_, copied, std::string::npos);

  // Invalid bytes next to a seam could join into a valid sequence: decode
  // such texts whole. Otherwise splice the decoded text: the unchanged
  // stretches keep their keys, only the replacement is decoded.
  std::vector<char32_t> rep_keys;
  std::vector<std::uint32_t> rep_starts;
  std::vector<bool> rep_alnum;
  const bool rep_invalid = keys_of(replacement, rep_keys, &rep_starts, &rep_alnum);
  if (has_invalid_ || rep_invalid) {
    text_ = std::move(out);
    index();
    return true;
  }
  std::vector<char32_t> keys;
  std::vector<std::uint32_t> starts;
  std::vector<bool> alnum;
  // Adding before subtracting keeps the unsigned value from wrapping; the matches do not overlap,
  // so matches.size() * m is at most n.
  const std::size_t new_n = n + matches.size() * rep_keys.size() - matches.size() * m;
  keys.reserve(new_n);
  starts.reserve(new_n + 1);
  alnum.reserve(new_n);
  std::size_t prev = 0;    // next old character to copy
  std::int64_t shift = 0;  // byte offset change of the old characters from `prev` on
  auto copy_old = [&](std::size_t end) {
    const auto from = static_cast<std::ptrdiff_t>(prev);
    const auto to = static_cast<std::ptrdiff_t>(end);
    keys.insert(keys.end(), keys_.begin() + from, keys_.begin() + to);
    alnum.insert(alnum.end(), alnum_.begin() + from, alnum_.begin() + to);
    for (std::size_t i = prev; i < end; ++i) {
      starts.push_back(static_cast<std::uint32_t>(static_cast<std::int64_t>(starts_[i]) + shift));
    }
  };
  for (std::size_t start : matches) {
    copy_old(start);
    const std::int64_t base = static_cast<std::int64_t>(starts_[start]) + shift;
    for (std::size_t j = 0; j < rep_keys.size(); ++j) {
      keys.push_back(rep_keys[j]);
      starts.push_back(static_cast<std::uint32_t>(base + rep_starts[j]));
      alnum.push_back(rep_alnum[j]);
    }
    // Replacing "ab" by "xyz" in "ab ab" makes shift 1 after the first match, so the second, at
    // old byte 3, starts at byte 4.
    shift += static_cast<std::int64_t>(replacement.size()) -
             (static_cast<std::int64_t>(starts_[start + m]) - static_cast<std::int64_t>(starts_[start]));
    prev = start + m;
  }
  copy_old(n);
  starts.push_back(static_cast<std::uint32_t>(out.size()));
  text_ = std::move(out);
  keys_ = std::move(keys);
  starts_ = std::move(starts);
  alnum_ = std::move(alnum);
  // Seams create new pairs, and a missing bit would hide a phrase that is present, so the filter
  // is rebuilt before the next lookup.
  index_pairs();
  return true;
}

std::string replace_whole_phrase(std::string_view text, std::string_view phrase, std::string_view replacement) {
  PhraseReplacer r{std::string(text)};
  r.replace(phrase, replacement);
  return std::move(r).text();
}

std::string replace_phrases(std::string text, std::vector<PhrasePair> pairs) {
  // A short phrase applied first could break up a longer one that contains it, such as "York"
  // inside "New York".
  sort_longest_first(pairs, [](const PhrasePair& p) -> std::string_view { return p.find; });
  PhraseReplacer r(std::move(text));
  for (const auto& p : pairs) r.replace(p.find, p.replace);
  return std::move(r).text();
}

}  // namespace quor::unicode
