#pragma once
// The glossary: words that speech recognition tends to get wrong. It merges
// the shipped resource "dictionary/glossary.json" with the user's dictionary
// and serves three uses: the vocabulary prompt for the recogniser, the
// correction of a transcript (spoken forms to terms, terms to their written
// form), and the glossary section of a built-in prompt template.
//
// Thread safety: the free functions are pure and may run on any thread;
// GlossaryCache may be shared by any number of threads.

#include <filesystem>
#include <map>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>

#include "core/error.h"
#include "shared_config/resources.h"
#include "storage/dictionary_store.h"

namespace quor {

inline constexpr std::string_view kGlossaryResource = "dictionary/glossary.json";

struct Glossary {
  std::map<std::string, std::string> terms;        // term -> note (may be empty)
  std::map<std::string, std::string> sounds_like;  // spoken form -> term

  friend bool operator==(const Glossary&, const Glossary&) = default;
};

// Parses the glossary file: a JSON object whose required member "terms" maps
// each term to its note (a string); other members are ignored.
[[nodiscard]] Result<Glossary> parse_glossary(std::string_view text);

// The last glossary file that loaded, by path and modification time, so an
// unchanged file is parsed once per run and an edited one is read again. One
// per run, owned by the application state.
class GlossaryCache {
 public:
  // The glossary of the file at `path`: from the cache when the path and its
  // modification time (or the lack of one) are those of the cached load;
  // otherwise read and parsed, and cached when that succeeds. No path gives
  // an empty glossary silently; a file that cannot be read or parsed gives an
  // empty glossary, the WARN "failed to load {path}: {error chain}" and an
  // unchanged cache.
  [[nodiscard]] Glossary load(const std::optional<std::filesystem::path>& path);

 private:
  struct Entry {
    std::filesystem::path path;
    std::optional<std::filesystem::file_time_type> modified;
    Glossary glossary;
  };
  std::shared_mutex mu_;
  std::optional<Entry> entry_;
};

// The shipped glossary, located through `locator`.
[[nodiscard]] Glossary load_glossary(GlossaryCache& cache, const ResourceLocator& locator);

// Double quotes, line feeds and carriage returns become spaces; White_Space
// is trimmed at both ends.
[[nodiscard]] std::string normalize_term(std::string_view text);

// A copy of `glossary` with the user's words added as terms (an existing note
// stays) and their pronunciations as spoken forms; a later word with the same
// spoken form wins. A pronunciation equal to its word up to ASCII case adds
// no spoken form; words that normalise to nothing are skipped.
[[nodiscard]] Glossary merge_glossary_terms(const Glossary& glossary, std::span<const DictionaryWord> words);

// Replaces whole-word occurrences (case-insensitively) of every spoken form
// by its term and of every term by its own written form; longer phrases
// first, spoken forms before terms among phrases of equal length.
[[nodiscard]] std::string apply_glossary(const Glossary& glossary, std::string_view transcript);

// One line per term in key order: "- term", " — note" when the note is not
// blank, and " (в записи звучит как «a», «b»)" with its spoken forms; lines
// joined by line feeds. "(пустой словарь)" when there are no terms.
[[nodiscard]] std::string glossary_prompt_section(const Glossary& glossary);

// "term1, term2, ... ." in key order, stopping before the first term that
// would bring the length (separators not counted) to 499 characters or more;
// none when no term fits.
[[nodiscard]] std::optional<std::string> build_vocabulary_prompt(const std::map<std::string, std::string>& terms);

}  // namespace quor
