#pragma once
// Voice snippets: saying a command word ("добавь", "добавьте", "добавить")
// followed by a snippet's trigger phrase puts the snippet's body in place of
// the spoken command.
//
// Thread safety: pure functions of their arguments; any thread.

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "storage/snippet_store.h"

namespace quor {

inline constexpr std::array<std::string_view, 3> kSnippetCommandWords = {"добавь", "добавьте", "добавить"};
inline constexpr std::array<std::string_view, 2> kSnippetSeparators = {" ", ", "};
inline constexpr std::array<std::string_view, 4> kSnippetClosingMarks = {".", "!", "?", ","};

// Expands every spoken "<command word><separator><trigger>" in `text`, with a
// closing mark right after it replaced too. Snippets are tried longest trigger
// first (stable for equal lengths); for each, every command word and
// separator, first followed by each closing mark, then bare. Each step works
// on the text the previous one produced. A snippet whose trigger is blank
// never matches.
[[nodiscard]] std::string expand_snippets(std::span<const Snippet> snippets, std::string_view text);

// The text with every whole-word, case-insensitive occurrence of `phrase`
// replaced by `body` as stored; an empty phrase changes nothing.
[[nodiscard]] std::string match_snippet(std::string_view text, std::string_view phrase, std::string_view body);

}  // namespace quor
