// libFuzzer target: the whole-phrase replacer, the glossary and the snippet
// expansion on any bytes. The input is split at NUL bytes into a text and
// then phrase/replacement pairs. A replacer that keeps its decoded text across
// calls must give exactly what fresh replacers give call by call.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/unicode.h"
#include "glossary/glossary.h"
#include "snippets/snippets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (parts.size() < 17) {
    const std::size_t nul = input.find('\0', start);
    parts.push_back(input.substr(start, nul == std::string_view::npos ? std::string_view::npos : nul - start));
    if (nul == std::string_view::npos) break;
    start = nul + 1;
  }
  const std::string_view text = parts[0];

  quor::unicode::PhraseReplacer kept{std::string(text)};
  std::string fresh(text);
  quor::Glossary glossary;
  std::vector<quor::Snippet> snippets;
  for (std::size_t i = 1; i + 1 < parts.size(); i += 2) {
    kept.replace(parts[i], parts[i + 1]);
    fresh = quor::unicode::replace_whole_phrase(fresh, parts[i], parts[i + 1]);
    if (kept.text() != fresh) std::abort();
    glossary.sounds_like.insert_or_assign(std::string(parts[i]), std::string(parts[i + 1]));
    glossary.terms.insert_or_assign(std::string(parts[i + 1]), std::string());
    snippets.push_back({std::string(parts[i]), std::string(parts[i + 1])});
  }
  (void)quor::apply_glossary(glossary, text);
  (void)quor::expand_snippets(snippets, text);
  (void)quor::unicode::to_lower(text);
  (void)quor::unicode::trim(text);
  return 0;
}
