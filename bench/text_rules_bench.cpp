// The dictation's text rules on one realistic dictation: a 2,000-character
// transcript, a user dictionary of 500 words (half with pronunciations) merged
// into the shipped glossary's size of terms, and 200 snippets.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "core/unicode.h"
#include "glossary/glossary.h"
#include "llm/scene.h"
#include "snippets/snippets.h"
#include "stt/hallucinations.h"

namespace quor {
namespace {

std::vector<DictionaryWord> dictionary_words(int n) {
  std::vector<DictionaryWord> words;
  for (int i = 0; i < n; ++i) {
    std::optional<std::string> pronunciation;
    // Even numbers get a pronunciation, so 500 words give 250 of them. Number 40 is even, which
    // lets the transcript's "терм номер 40" match the spoken form of Term40X.
    if (i % 2 == 0) pronunciation = fmt::format("терм номер {}", i);
    words.push_back({fmt::format("Term{}X", i), pronunciation});
  }
  return words;
}

std::vector<Snippet> snippets(int n) {
  std::vector<Snippet> out;
  // Each replacement spans two lines. The list must reach past 150, the trigger that the
  // transcript names.
  for (int i = 0; i < n; ++i) out.push_back({fmt::format("шаблон {}", i), fmt::format("Текст шаблона {}\nстрока", i)});
  return out;
}

std::string transcript() {
  // Mixes Russian and English and plants the terms to be found: "term12x" differs from dictionary
  // word Term12X only in case, and github, kubernetes and postgresql differ so from the shipped
  // terms.
  const std::string sentence =
      "Сегодня мы обсудили релиз, term12x и терм номер 40 работают, github тоже. "
      "Then we reviewed the kubernetes cluster and the postgresql backups. ";
  std::string text;
  while (unicode::char_count(text) < 1900) text += sentence;
  // Lengths are in characters, not bytes, since Cyrillic letters take two bytes in UTF-8. Fourteen
  // copies of the 142-character sentence give 1988, and this 39-character tail brings the text to
  // 2027.
  text += "Добавь шаблон 150. Спасибо за просмотр!";
  while (unicode::char_count(text) < 2000) text.insert(0, "a ");
  return text;
}

struct Fixture {
  Glossary glossary;
  // The member initialisers run before the constructor body, which then only has to fill the
  // glossary.
  std::vector<Snippet> snippet_list = snippets(200);
  std::string text = transcript();
  Fixture() {
    Glossary shipped;
    // Only terms are set here, so any spoken forms in the merged glossary come from the user
    // dictionary.
    for (const char* t : {"GitHub", "Kubernetes", "PostgreSQL", "kubectl", "GraphQL", "JavaScript", "TypeScript"}) {
      shipped.terms.emplace(t, "note");
    }
    glossary = merge_glossary_terms(shipped, dictionary_words(500));
  }
};

void BM_ApplyGlossary(benchmark::State& state) {
  Fixture f;
  // The fixture's text is left as it is, so every iteration does the same work.
  for (auto _ : state) benchmark::DoNotOptimize(apply_glossary(f.glossary, f.text));
}
BENCHMARK(BM_ApplyGlossary)->Unit(benchmark::kMicrosecond);

void BM_ExpandSnippets(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) benchmark::DoNotOptimize(expand_snippets(f.snippet_list, f.text));
}
BENCHMARK(BM_ExpandSnippets)->Unit(benchmark::kMicrosecond);

void BM_FilterHallucinations(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) benchmark::DoNotOptimize(stt::filter_hallucinations(f.text, "multi"));
}
BENCHMARK(BM_FilterHallucinations)->Unit(benchmark::kMicrosecond);

// The whole text path of one dictation: glossary, snippets, filter.
void BM_DictationTextRules(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) {
    // Starts again from the fixture's text each time; each later step works on the result of the
    // one before it.
    std::string text = apply_glossary(f.glossary, f.text);
    text = expand_snippets(f.snippet_list, text);
    benchmark::DoNotOptimize(stt::filter_hallucinations(text, "multi"));
  }
}
BENCHMARK(BM_DictationTextRules)->Unit(benchmark::kMicrosecond);

void BM_BuildSystemPrompt(benchmark::State& state) {
  // Built once outside the loop, so only the assembly of the prompt is timed.
  const std::vector<DictionaryWord> words = dictionary_words(500);
  for (auto _ : state) {
    benchmark::DoNotOptimize(build_system_prompt(ZodDera::Email, words, true, "de", true));
  }
}
BENCHMARK(BM_BuildSystemPrompt)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quor
