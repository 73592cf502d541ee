/*
 * Loads a term list from a JSON file, adds the user's words to it, and turns the result into
 * transcript corrections or prompt text. GlossaryCache::load supplies the file's terms and
 * merge_glossary_terms works on a copy, so user words never enter the cache. The merged maps then
 * feed apply_glossary, which hands them to the phrase replacer as views, and
 * glossary_prompt_section. Ordered maps make the output follow key order.
 */
#include "glossary/glossary.h"

#include <fmt/format.h>

#include <array>
#include <mutex>
#include <vector>

#include "core/json_record.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/unicode.h"

namespace quor {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kLog = "quor_varnu::glossary";

struct GlossaryFile {
  std::map<std::string, std::string> terms;  // required

  static constexpr std::string_view kName = "GlossaryFile";
  static constexpr std::array<std::string_view, 1> kFields = {"terms"};
  static void read_fields(json::RecordReader& r, GlossaryFile& out) { r.required("terms", out.terms); }
};

Result<Glossary> read_glossary_file(const fs::path& path) {
  auto text = read_file(path);
  if (!text) return fail(std::move(text.error()).context(fmt::format("read {}", path.string())));
  // Checked before parsing, so bad bytes are reported as a read failure rather than a parse
  // failure.
  if (!unicode::is_valid_utf8(*text)) {
    return fail(Error("stream did not contain valid UTF-8").context(fmt::format("read {}", path.string())));
  }
  auto glossary = parse_glossary(*text);
  if (!glossary) return fail(std::move(glossary.error()).context(fmt::format("parse {}", path.string())));
  return glossary;
}

}  // namespace

Result<Glossary> parse_glossary(std::string_view text) {
  auto file = json::read_record<GlossaryFile>(text);
  if (!file) return fail(std::move(file.error()));
  Glossary g;
  // The file fills only `terms`; spoken forms come from merge_glossary_terms.
  g.terms = std::move(file->terms);
  return g;
}

Glossary GlossaryCache::load(const std::optional<fs::path>& path) {
  if (!path) return {};
  std::optional<fs::file_time_type> modified;
  std::error_code ec;
  // Taken before the file is read. If an edit lands in between, the new content is stored under
  // the old time and the next load reads it again; the reverse order could keep old content under
  // the new time.
  if (auto t = fs::last_write_time(*path, ec); !ec) modified = t;
  {
    // The result is copied out under this lock, which is released before the file is read. Threads
    // that miss together may each parse the file, and the last to store wins.
    std::shared_lock lock(mu_);
    if (entry_ && entry_->path == *path && entry_->modified == modified) return entry_->glossary;
  }
  auto loaded = read_glossary_file(*path);
  if (!loaded) {
    log::warn(kLog, "failed to load {}: {}", path->string(), loaded.error().chain());
    return {};
  }
  std::unique_lock lock(mu_);
  entry_ = Entry{*path, modified, *loaded};
  return std::move(*loaded);
}

Glossary load_glossary(GlossaryCache& cache, const ResourceLocator& locator) {
  return cache.load(resolve_shared_resource(locator, kGlossaryResource));
}

std::string normalize_term(std::string_view text) {
  std::string s(text);
  for (char& ch : s) {
    // Replacing before trimming also removes quotes and line breaks at the ends. Inside, a"b
    // becomes a b. These ASCII bytes never occur within a multi-byte character, so working on
    // bytes is sound.
    if (ch == '"' || ch == '\n' || ch == '\r') ch = ' ';
  }
  return std::string(unicode::trim(s));
}

Glossary merge_glossary_terms(const Glossary& glossary, std::span<const DictionaryWord> words) {
  Glossary merged = glossary;
  for (const DictionaryWord& w : words) {
    std::string word = normalize_term(w.word);
    if (word.empty()) continue;
    if (w.pronunciation) {
      std::string spoken = normalize_term(*w.pronunciation);
      if (!spoken.empty() && !unicode::equal_ignoring_ascii_case(spoken, word)) {
        merged.sounds_like.insert_or_assign(std::move(spoken), word);
      }
    }
    // Moves `word`, so it must follow the spoken form, which copies it. try_emplace leaves an
    // existing term's note alone.
    merged.terms.try_emplace(std::move(word));
  }
  return merged;
}

std::string apply_glossary(const Glossary& glossary, std::string_view transcript) {
  if (glossary.terms.empty() && glossary.sounds_like.empty()) return std::string(transcript);
  std::vector<unicode::PhrasePair> pairs;
  pairs.reserve(glossary.sounds_like.size() + glossary.terms.size());
  // Spoken forms go in first because the later sort is stable: at equal length they run before
  // terms.
  for (const auto& [spoken, term] : glossary.sounds_like) pairs.push_back({spoken, term});
  // Mapping a term to itself fixes its case: "github" becomes "GitHub" when that is the term.
  for (const auto& [term, note] : glossary.terms) pairs.push_back({term, term});
  return unicode::replace_phrases(std::string(transcript), std::move(pairs));
}

std::string glossary_prompt_section(const Glossary& glossary) {
  if (glossary.terms.empty()) return "(пустой словарь)";
  // Spoken forms by their term, each list in the key order of sounds_like.
  std::map<std::string_view, std::vector<std::string_view>> spoken_by_term;
  // Spoken forms whose term is absent from `terms` are collected here but not printed.
  for (const auto& [spoken, term] : glossary.sounds_like) spoken_by_term[term].push_back(spoken);

  std::string out;
  for (const auto& [term, note] : glossary.terms) {
    if (!out.empty()) out += '\n';
    out += "- ";
    out += term;
    if (!unicode::is_blank(note)) {
      out += " — ";
      out += note;
    }
    if (auto it = spoken_by_term.find(term); it != spoken_by_term.end()) {
      out += " (в записи звучит как ";
      for (std::size_t i = 0; i < it->second.size(); ++i) {
        if (i) out += ", ";
        out += "«";
        out += it->second[i];
        out += "»";
      }
      out += ")";
    }
  }
  return out;
}

std::optional<std::string> build_vocabulary_prompt(const std::map<std::string, std::string>& terms) {
  std::string out;
  std::size_t chars = 0;  // characters of `out`, separators included
  bool any = false;
  for (const auto& [term, note] : terms) {
    const std::size_t term_chars = unicode::char_count(term);
    // `chars` holds the earlier separators but not the one about to be added. Terms of 400 and 97
    // characters both pass (497), giving 499 with the separator and 500 with the final period. A
    // term that is too long ends the list, even if shorter ones follow.
    if (chars + term_chars >= 499) break;
    if (any) {
      out += ", ";
      chars += 2;
    }
    out += term;
    chars += term_chars;
    any = true;
  }
  if (!any) return std::nullopt;
  out += '.';
  return out;
}

}  // namespace quor
