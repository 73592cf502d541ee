#include "core/unicode.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <string>

namespace quor::unicode {
namespace {

TEST(Unicode, DecodingCountsInvalidBytesOneEach) {
  struct Case {
    std::string text;
    std::size_t chars;
    std::string valid;
  };
  const Case cases[] = {
      {"", 0, ""},
      {"abc", 3, "abc"},
      {"Привет", 6, "Привет"},
      {"a\xF0\x9F\x98\x80z", 3, "a\xF0\x9F\x98\x80z"},
      {"\xC0\x80", 2, "\uFFFD\uFFFD"},                      // overlong NUL
      {"\xED\xA0\x80", 3, "\uFFFD\uFFFD\uFFFD"},            // surrogate
      {"\xF4\x90\x80\x80", 4, "\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xE2\x82", 2, "\uFFFD\uFFFD"},                      // truncated
      {"x\xFFy", 3, "x\uFFFDy"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(char_count(c.text), c.chars) << c.text;
    EXPECT_EQ(to_valid_utf8(c.text), c.valid) << c.text;
    EXPECT_EQ(is_valid_utf8(c.text), c.text == c.valid) << c.text;
    EXPECT_EQ(decode(c.text).size(), c.chars) << c.text;
  }
}

TEST(Unicode, TrimUsesWhiteSpaceProperty) {
  EXPECT_EQ(trim(" \t\n\r\v\f x y \u00A0\u3000\u2028"), "x y");
  EXPECT_EQ(trim("\u200Bx"), "\u200Bx");  // zero-width space is not White_Space
  EXPECT_EQ(trim("\uFEFFx"), "\uFEFFx");
  EXPECT_EQ(trim("  \xFF "), "\xFF");
  EXPECT_EQ(trim(" \u00A0 "), "");
  EXPECT_TRUE(is_blank(""));
  EXPECT_FALSE(is_blank("."));
}

TEST(Unicode, CharacterClasses) {
  struct Case {
    char32_t cp;
    bool alphabetic;
    bool numeric;
  };
  const Case cases[] = {
      {U'a', true, false},  {U'Z', true, false},       {U'7', false, true},  {U'_', false, false},
      {U'-', false, false}, {U'ж', true, false},       {U'中', true, false}, {U'٣', false, true},
      {U'Ⅻ', true, true},   {U'½', false, true},       {U'²', false, true},  {U'\u0301', false, false},
      {U'ª', true, false},  {U'\uFFFD', false, false}, {U' ', false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_alphabetic(c.cp), c.alphabetic) << std::hex << static_cast<unsigned>(c.cp);
    EXPECT_EQ(is_numeric(c.cp), c.numeric) << std::hex << static_cast<unsigned>(c.cp);
  }
}

// The fast per-code-point lower-casing must equal ICU's full mapping of each
// single code point with no language rules, over the whole code space.
TEST(Unicode, LowerCaseEqualsFullMappingForEveryCodePoint) {
  for (UChar32 cp = 0; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    UChar src[2];
    int32_t n = 0;
    UBool err = false;
    U16_APPEND(src, n, 2, cp, err);
    ASSERT_FALSE(err);
    UChar dst[8];
    UErrorCode status = U_ZERO_ERROR;
    int32_t m = u_strToLower(dst, 8, src, n, "", &status);
    ASSERT_TRUE(U_SUCCESS(status));
    std::string expected;
    for (int32_t i = 0; i < m;) {
      UChar32 c;
      U16_NEXT(dst, i, m, c);
      append_utf8(expected, static_cast<char32_t>(c));
    }
    std::string got;
    append_lower(got, static_cast<char32_t>(cp));
    ASSERT_EQ(got, expected) << std::hex << cp;
  }
}

TEST(Unicode, LowerCaseHasNoContextRules) {
  EXPECT_EQ(to_lower("ΣΟΦΟΣ"), "σοφοσ");  // no final sigma
  EXPECT_EQ(to_lower("İstanbul"), "i\u0307stanbul");
  EXPECT_EQ(to_lower("ПРИВЕТ, World \xFF"), "привет, world \xFF");
  EXPECT_EQ(lower_key(U'Ж'), lower_key(U'ж'));
  EXPECT_NE(lower_key(U'İ'), lower_key(U'i'));
  EXPECT_TRUE(equal_ignoring_ascii_case("GitHub", "github"));
  EXPECT_FALSE(equal_ignoring_ascii_case("Жук", "жук"));
}

TEST(PhraseReplacer, WholePhraseCases) {
  struct Case {
    const char* text;
    const char* phrase;
    const char* replacement;
    const char* expected;
  };
  const Case cases[] = {
      {"use github daily", "github", "GitHub", "use GitHub daily"},
      {"GITHUB and GitHub and gItHuB", "github", "GitHub", "GitHub and GitHub and GitHub"},
      {"githubber", "github", "GitHub", "githubber"},
      {"see github.", "github", "GitHub", "see GitHub."},
      {"(github)", "github", "GitHub", "(GitHub)"},
      {"github2 2github", "github", "GitHub", "github2 2github"},
      {"github_x", "github", "GitHub", "GitHub_x"},  // underscore is not alphanumeric
      {"aa a", "a", "b", "aa b"},
      {"a a a", "a a", "X", "X a"},  // non-overlapping, left to right
      {"a-a", "a", "aa", "aa-aa"},   // a replacement is not rescanned
      {"Кластер кластера", "кластер", "K8s", "K8s кластера"},
      {"ПОДПИСЬ", "подпись", "—", "—"},
      {"naïve na", "na", "N", "naïve N"},
      {"x \xFF github \xFF", "github", "GitHub", "x \xFF GitHub \xFF"},
      {"abc", "", "X", "abc"},
      {"ab", "abc", "X", "ab"},
      {"", "a", "X", ""},
      {"İ i", "i", "I", "İ I"},  // İ lower-cases to two code points, never to i
      {"ι ͅ", "ι", "I", "I ͅ"},    // U+0345 lower-cases to itself, not to ι
  };
  for (const auto& c : cases) {
    EXPECT_EQ(replace_whole_phrase(c.text, c.phrase, c.replacement), c.expected) << c.text << " / " << c.phrase;
  }
}

TEST(PhraseReplacer, ContainsIgnoresBoundariesAndCase) {
  PhraseReplacer r("Передобавь ПОДПИСЬю");
  EXPECT_TRUE(r.contains("добавь"));
  EXPECT_TRUE(r.contains("подпись"));
  EXPECT_FALSE(r.contains("офис"));
}

TEST(PhraseReplacer, LongestPhraseFirstWithStableOrder) {
  // The three-word form must win over its two-word tail.
  std::vector<PhrasePair> pairs = {
      {"cube ctl", "kubectl"}, {"cube cuddle ctl", "KubeCuddle"}, {"aa", "first"}, {"bb", "second"}};
  EXPECT_EQ(replace_phrases("run cube cuddle ctl and cube ctl", pairs), "run KubeCuddle and kubectl");

  // Equal lengths keep their order: the first pair rewrites, the second then
  // sees its result.
  std::vector<PhrasePair> chain = {{"xy", "zz"}, {"zz", "done"}};
  EXPECT_EQ(replace_phrases("xy", chain), "done");
  std::vector<PhrasePair> reversed = {{"zz", "done"}, {"xy", "zz"}};
  EXPECT_EQ(replace_phrases("xy", reversed), "zz");
}

// One replacer carried through many replacements must give what fresh
// replacers give call by call (it keeps its decoded text between calls).
TEST(PhraseReplacer, KeptStateMatchesFreshDecoding) {
  const std::vector<std::pair<std::string, std::string>> steps = {
      {"ab", "Ж"},
      {"ж", "x y"},
      {"y", "\xD0"},
      {"x", "\x96"},
      {"ё", "ab"},
      {"b", "ЁЁ"},
      {"ёё", ""},
      {"a", "İ"},
      {"i̇", "i"},
      {"i", "добавь"},
      {"добавь", "b"},
      {"c",
       "\xFF"
       "c"},
  };
  const char* texts[] = {"ab ab, ab-ab", "ё ab ж", "ab\xD0 ab", "c ab c", "", "ab"};
  for (const char* start : texts) {
    PhraseReplacer kept{std::string(start)};
    std::string fresh = start;
    for (const auto& [find, repl] : steps) {
      kept.replace(find, repl);
      fresh = replace_whole_phrase(fresh, find, repl);
      ASSERT_EQ(kept.text(), fresh) << start << " after " << find;
      EXPECT_EQ(kept.contains(find), PhraseReplacer(fresh).contains(find));
    }
  }
}

TEST(Unicode, ValidityIsCheckedAtEveryPlaceOfALongText) {
  // The check skips runs of ASCII a word at a time: a bad or good sequence
  // must be found wherever it falls relative to those words.
  const std::string ascii(24, 'a');
  struct Piece {
    const char* bytes;
    bool valid;
  };
  for (const Piece& p : {Piece{"\xFF", false}, Piece{"\xC0\x80", false}, Piece{"\xE2\x82", false},
                         Piece{"\xED\xA0\x80", false}, Piece{"\xD0\x96", true}, Piece{"\xF0\x9F\x98\x80", true}}) {
    for (std::size_t at = 0; at <= ascii.size(); ++at) {
      const std::string text = ascii.substr(0, at) + p.bytes + ascii.substr(at);
      SCOPED_TRACE(testing::Message() << p.bytes << " at " << at);
      EXPECT_EQ(is_valid_utf8(text), p.valid);
      EXPECT_EQ(is_valid_utf8(text), to_valid_utf8(text) == text);
    }
  }
}

}  // namespace
}  // namespace quor::unicode
