#pragma once
// What the chat model is told when it polishes a dictation: the system prompt
// assembled from the program's own rules (build_system_prompt), the two
// built-in prompt presets read from resource files and chosen by language or
// script (choose_builtin_prompt, fill_prompt_template), and the judgement of
// the model's reply (check_polish_result).
//
// Thread safety: the free functions are pure (check_polish_result also logs)
// and may run on any thread. BuiltinScenePresets may be shared by any number
// of threads; its first use loads the files once.

#include <array>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "glossary/glossary.h"
#include "shared_config/resources.h"
#include "storage/dictionary_store.h"
#include "zod_detector/zod_detector.h"

namespace quor {

// The program's own polishing rules, the start of every assembled system
// prompt (4,460 bytes of UTF-8, no line break at the end).
[[nodiscard]] std::string_view base_rules();

// The system prompt: the base rules; the context line of `app_type` (Email,
// Chat and Document have one); the user's custom terms with their
// pronunciations; the selected-text paragraph when `selected_text` is set;
// and the translation order when `translate` is set and `target_lang` names a
// language (a known two-letter code, or up to three bytes of letters).
[[nodiscard]] std::string build_system_prompt(ZodDera app_type, std::span<const DictionaryWord> custom_terms,
                                              bool translate, std::string_view target_lang, bool selected_text);

// A custom word or pronunciation made safe for one quoted prompt line: double
// quotes removed, line feeds turned into spaces, carriage returns removed,
// White_Space trimmed.
[[nodiscard]] std::string sanitize_prompt_term(std::string_view text);

// A built-in prompt preset: a template with the placeholders "{GLOSSARY}" and
// "{TRANSCRIPT}".
struct BuiltinPrompt {
  std::string id;
  std::string name;
  std::string language;  // two-letter code
  std::string prompt_template;

  friend bool operator==(const BuiltinPrompt&, const BuiltinPrompt&) = default;
};

// Russian at index 0, English at index 1; absent when the file is missing or
// unreadable.
using BuiltinPromptTable = std::array<std::optional<BuiltinPrompt>, 2>;

// Reads both preset files through `locator`. A file that cannot be located
// leaves its entry absent silently; one that cannot be read (or is not UTF-8)
// leaves it absent with the WARN "failed to load builtin scene {id} from
// {path}: {error}".
[[nodiscard]] BuiltinPromptTable load_builtin_prompts(const ResourceLocator& locator);

// The run's preset table, loaded on first use and never reloaded (a preset
// missing then stays missing until the program restarts). One per run, owned
// by the application state.
class BuiltinScenePresets {
 public:
  explicit BuiltinScenePresets(ResourceLocator locator) : locator_(std::move(locator)) {}
  // For tests: a table given in advance; no file is read.
  explicit BuiltinScenePresets(BuiltinPromptTable table);

  BuiltinScenePresets(const BuiltinScenePresets&) = delete;
  BuiltinScenePresets& operator=(const BuiltinScenePresets&) = delete;

  [[nodiscard]] const BuiltinPromptTable& table();

 private:
  ResourceLocator locator_{{}};
  std::once_flag once_;
  BuiltinPromptTable table_;
};

// The preset for "ru" or "en" (null when that preset is absent or the code
// is anything else).
[[nodiscard]] const BuiltinPrompt* builtin_prompt_for_language(BuiltinScenePresets& presets, std::string_view language);

// The preset for a dictation: by the recognition language when it is "ru" or
// "en"; otherwise the Russian preset when the transcript has more Cyrillic
// (U+0400 to U+04FF) than ASCII letters; otherwise none.
[[nodiscard]] const BuiltinPrompt* choose_builtin_prompt(BuiltinScenePresets& presets, std::string_view language,
                                                         std::string_view transcript);

// The template with every "{GLOSSARY}" replaced by the glossary section of
// `glossary`, and then every "{TRANSCRIPT}" by the transcript.
[[nodiscard]] std::string fill_prompt_template(std::string_view prompt_template, const Glossary& glossary,
                                               std::string_view transcript);

// The text to output after polishing: the model's reply, or the transcript
// when the reply is blank, cut off (less than 40% of a transcript of 80
// characters or more) or, unless `skip_length_check`, longer than 1.5 times
// the transcript plus 40 characters. A replaced reply is logged at WARN.
[[nodiscard]] std::string check_polish_result(std::string_view transcript, std::string_view reply,
                                              bool skip_length_check);

}  // namespace quor
