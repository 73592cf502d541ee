#pragma once
// The commands that read and edit the user's data: the history list and its
// clearing, the dictionary, and the voice snippets. Each runs one statement
// of its store, holding only that store's lock; the limits are checked before
// anything is touched, so a refused entry changes nothing.
//
// Limits count Unicode characters (code points), never bytes; trimming
// removes White_Space at both ends.
//
// Thread safety: the bodies run as pool tasks.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "commands/command_context.h"
#include "commands/dispatch.h"
#include "core/error.h"

namespace quor::commands {

inline constexpr std::size_t kMaxWordChars = 100;
inline constexpr std::size_t kMaxPronunciationChars = 100;
inline constexpr std::size_t kMaxTriggerChars = 100;
inline constexpr std::size_t kMaxSnippetBodyChars = 2000;

// A dictionary entry as it is stored: the word trimmed, the pronunciation as
// sent; or the text that refuses it.
struct CheckedWord {
  std::string word;
  std::optional<std::string> pronunciation;
};
[[nodiscard]] Result<CheckedWord> check_dictionary_entry(std::string_view word,
                                                         const std::optional<std::string>& pronunciation);

// A snippet as it is stored: the trigger trimmed and lower-cased, the body
// as sent; or the text that refuses it.
[[nodiscard]] Result<Snippet> check_snippet(std::string_view trigger, std::string_view body);

// The key remove_snippet deletes by: the trigger trimmed and lower-cased.
[[nodiscard]] std::string snippet_key(std::string_view trigger);

// Adds the eight commands; `context` must outlive the dispatcher.
void add_data_commands(Dispatcher& dispatcher, const CommandContext& context);

}  // namespace quor::commands
