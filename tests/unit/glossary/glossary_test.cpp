/*
 * Follows glossary data from its sources to its uses: dictionary words are normalised and merged
 * into a base glossary, the result rewrites text and fills two kinds of prompt, and glossary files
 * are parsed and cached. Most tests are tables of literal inputs and outputs. The cache tests
 * share a fixture that sets the file's modification time by hand, because that time decides
 * whether the file is read again.
 */
#include "glossary/glossary.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "core/unicode.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace quor {
namespace {
namespace fs = std::filesystem;
using Map = std::map<std::string, std::string>;

TEST(NormalizeTerm, Cases) {
  // A carriage return and a line feed turn into one space each, so "a\r\nb" keeps two. Trimming
  // also takes the no-break space U+00A0.
  const std::pair<const char*, const char*> cases[] = {
      {"\"GitHub\"\n", "GitHub"}, {"a\r\nb", "a  b"}, {" \u00A0 x \t", "x"}, {"\"\"", ""}, {"", ""}};
  for (auto [in, out] : cases) EXPECT_EQ(normalize_term(in), out) << in;
}

TEST(MergeGlossaryTerms, AddsWordsAndSpokenForms) {
  const Glossary base{{{"Kubernetes", "container orchestration"}}, {}};
  const std::vector<DictionaryWord> words = {
      {"Kubernetes", "кубернетис"},  // existing note stays
      {"GitHub", "github"},          // equal up to ASCII case: no spoken form
      {"Жук", "жук"},                // Cyrillic case counts
      {"\"  \"", "ignored"},         // normalises to nothing: skipped
      {"PyPI", "пай пи ай"},
      {"PyPy", "пай пи ай"},  // later word wins the spoken form
      {"Nginx", "  \"\"  "},  // blank pronunciation
      {"Redis", std::nullopt},
  };
  const Glossary merged = merge_glossary_terms(base, words);
  EXPECT_EQ(merged.terms, (Map{{"GitHub", ""},
                               {"Kubernetes", "container orchestration"},
                               {"Nginx", ""},
                               {"PyPI", ""},
                               {"PyPy", ""},
                               {"Redis", ""},
                               {"Жук", ""}}));
  // The spoken form is the key, so one pronunciation leads to one word: PyPy takes "пай пи ай"
  // from PyPI, which still stays in terms.
  EXPECT_EQ(merged.sounds_like, (Map{{"жук", "Жук"}, {"кубернетис", "Kubernetes"}, {"пай пи ай", "PyPy"}}));
  EXPECT_EQ(base.terms.size(), 1u);  // the input is not changed
}

TEST(ApplyGlossary, Cases) {
  // "контрол" is the whole spoken form of K9s and also the end of the one for kubectl. If it were
  // replaced first, "куб контрол" would come out as "куб K9s".
  const Glossary g = merge_glossary_terms(
      {}, std::vector<DictionaryWord>{{"GitHub", std::nullopt}, {"kubectl", "куб контрол"}, {"K9s", "контрол"}});
  struct Case {
    const char* in;
    const char* out;
  };
  // Matching ignores case in Cyrillic as well as in ASCII and needs a word boundary on both sides:
  // a comma or bracket is one, the "b" after "github" in "githubber" is not. A byte that is not
  // valid UTF-8 passes through and does not hide the words after it.
  const Case cases[] = {
      {"push to github", "push to GitHub"},
      {"GITHUB, gitHub; github.", "GitHub, GitHub; GitHub."},
      {"githubber", "githubber"},
      {"(github)", "(GitHub)"},
      // The three-word form is applied before its two-word tail.
      {"запусти куб контрол сейчас", "запусти kubectl сейчас"},
      {"открой контрол", "открой K9s"},
      {"КУБ КОНТРОЛ", "kubectl"},
      {"", ""},
      {"\xFF github", "\xFF GitHub"},
  };
  for (const auto& c : cases) EXPECT_EQ(apply_glossary(g, c.in), c.out) << c.in;
  EXPECT_EQ(apply_glossary({}, "github"), "github");
}

TEST(GlossaryPromptSection, Cases) {
  EXPECT_EQ(glossary_prompt_section({}), "(пустой словарь)");
  // A blank note counts as no note. "kubectl2" is not among the terms, so its spoken form "x"
  // appears nowhere, not even under kubectl. The lines come in byte order, which puts Redis before
  // kubectl.
  const Glossary g{{{"Kubernetes", "оркестрация"}, {"kubectl", "  "}, {"Redis", ""}},
                   {{"куб контрол", "kubectl"}, {"кубектл", "kubectl"}, {"редис", "Redis"}, {"x", "kubectl2"}}};
  EXPECT_EQ(glossary_prompt_section(g),
            "- Kubernetes — оркестрация\n"
            "- Redis (в записи звучит как «редис»)\n"
            "- kubectl (в записи звучит как «куб контрол», «кубектл»)");
}

TEST(BuildVocabularyPrompt, StopsBeforeTheLengthLimit) {
  EXPECT_EQ(build_vocabulary_prompt({}), std::nullopt);
  EXPECT_EQ(build_vocabulary_prompt({{std::string(300, 'a'), ""}, {std::string(250, 'b'), ""}}),
            std::string(300, 'a') + ".");
  // Reaching the limit ends the list instead of skipping one word: "b" would fit but is not
  // reached, and with nothing written there is no prompt.
  EXPECT_EQ(build_vocabulary_prompt({{std::string(499, 'a'), ""}, {"b", ""}}), std::nullopt);
  EXPECT_EQ(build_vocabulary_prompt({{"Grafana", "x"}, {"Kubernetes", ""}}), "Grafana, Kubernetes.");
  // The separator about to be written is not counted: 497 + 2 reaches 499 and
  // stops, 496 + 1 does not.
  EXPECT_EQ(build_vocabulary_prompt({{std::string(497, 'a'), ""}, {"zz", ""}}), std::string(497, 'a') + ".");
  EXPECT_EQ(build_vocabulary_prompt({{std::string(496, 'a'), ""}, {"z", ""}}), std::string(496, 'a') + ", z.");
  // The full prompt can reach 501 characters.
  auto full = build_vocabulary_prompt({{std::string(495, 'a'), ""}, {"zzz", ""}});
  ASSERT_TRUE(full);
  // 495 + 3 = 498 stays under 499, so the word is taken; the separator and the full stop then
  // bring the length to 495 + 2 + 3 + 1 = 501.
  EXPECT_EQ(*full, std::string(495, 'a') + ", zzz.");
  // Characters, not bytes.
  auto cyr = build_vocabulary_prompt({{std::string(400, 'a'), ""}, {"ж" + std::string(50, 'b'), ""}});
  EXPECT_EQ(*cyr, std::string(400, 'a') + ", ж" + std::string(50, 'b') + ".");
}

TEST(ParseGlossary, Shapes) {
  auto ok = parse_glossary(R"({"version": 2, "terms": {"GitHub": "code hosting", "K8s": ""}})");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->terms, (Map{{"GitHub", "code hosting"}, {"K8s", ""}}));
  EXPECT_TRUE(ok->sounds_like.empty());
  // One bad value rejects the whole document: a numeric note is neither dropped nor turned into
  // text.
  for (const char* bad : {R"({})", R"({"terms": {"a": 1}})", R"({"terms": []})", "not json", R"([])", ""}) {
    EXPECT_FALSE(parse_glossary(bad)) << bad;
  }
}

class GlossaryCacheTest : public ::testing::Test {
 protected:
  void write(const std::string& text, fs::file_time_type when) {
    // The temporary stream is closed at the end of this statement. The time has to be set after
    // that, or the late write would replace it with the current time.
    std::ofstream(file_, std::ios::trunc | std::ios::binary) << text;
    fs::last_write_time(file_, when);
  }
  test::TempDir dir_;
  fs::path file_ = dir_ / "glossary.json";
  // An hour back, so the times the tests set, up to two seconds later, differ from the one an
  // ordinary write would leave.
  fs::file_time_type t0_ = fs::file_time_type::clock::now() - std::chrono::hours(1);
  GlossaryCache cache_;
  test::LogCapture log_;
};

TEST_F(GlossaryCacheTest, ReadsAgainOnlyWhenTheFileChanges) {
  write(R"({"terms": {"A": ""}})", t0_);
  EXPECT_EQ(cache_.load(file_).terms, (Map{{"A", ""}}));
  // Same modification time: the cached copy answers.
  write(R"({"terms": {"B": ""}})", t0_);
  EXPECT_EQ(cache_.load(file_).terms, (Map{{"A", ""}}));
  // A new modification time: read again.
  write(R"({"terms": {"B": ""}})", t0_ + std::chrono::seconds(1));
  EXPECT_EQ(cache_.load(file_).terms, (Map{{"B", ""}}));
  EXPECT_TRUE(log_.lines().empty());
}

TEST_F(GlossaryCacheTest, FailuresWarnAndLeaveTheCache) {
  write(R"({"terms": {"A": ""}})", t0_);
  ASSERT_EQ(cache_.load(file_).terms.size(), 1u);

  write(R"({"terms": {"A": 1}})", t0_ + std::chrono::seconds(1));
  // A file that fails to load gives an empty glossary, not the terms cached from the earlier good
  // load.
  EXPECT_TRUE(cache_.load(file_).terms.empty());
  auto lines = log_.matching("failed to load " + file_.string() + ": parse " + file_.string() + ": ");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines[0], ::testing::StartsWith("WARN quor_varnu::glossary: "));

  // The bytes are checked as UTF-8 before they are parsed, so the warning names the read step and
  // not the parse step.
  write("{\"terms\": {\"\xFF\": \"\"}}", t0_ + std::chrono::seconds(2));
  EXPECT_TRUE(cache_.load(file_).terms.empty());
  EXPECT_TRUE(log_.contains(": read " + file_.string() + ": stream did not contain valid UTF-8"));

  fs::remove(file_);
  EXPECT_TRUE(cache_.load(file_).terms.empty());
  EXPECT_TRUE(log_.contains("failed to load " + file_.string() + ": read " + file_.string() + ": "));

  // The failures did not replace the cached load.
  write(R"({"terms": {"changed": ""}})", t0_);
  // The file is back at t0_, the time of the one good load, so "A" can only come from the cache:
  // the three failures neither overwrote nor cleared it.
  EXPECT_EQ(cache_.load(file_).terms, (Map{{"A", ""}}));

  log_.clear();
  // Having no path is not a failure: the result is empty, but nothing is logged.
  EXPECT_TRUE(cache_.load(std::nullopt).terms.empty());
  EXPECT_TRUE(log_.lines().empty());
}

TEST(LoadGlossary, ShippedResourceParses) {
  GlossaryCache cache;
  test::LogCapture log;
  const Glossary g = load_glossary(cache, ResourceLocator({fs::path(QUOR_SOURCE_DIR) / "resources" / "shared"}));
  EXPECT_GE(g.terms.size(), 10u);
  EXPECT_TRUE(log.lines().empty());
  // No common word that whole-word re-casing would damage in ordinary text.
  for (const char* common : {"go", "rust", "react", "swift", "word", "code", "docker", "python"}) {
    for (const auto& [term, note] : g.terms) EXPECT_NE(unicode::to_lower(term), common);
  }
}

}  // namespace
}  // namespace quor
