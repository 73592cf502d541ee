#include "snippets/snippets.h"

#include <vector>

#include "core/unicode.h"

namespace quor {

std::string match_snippet(std::string_view text, std::string_view phrase, std::string_view body) {
  return unicode::replace_whole_phrase(text, phrase, body);
}

std::string expand_snippets(std::span<const Snippet> snippets, std::string_view text) {
  if (snippets.empty()) return std::string(text);
  std::vector<const Snippet*> order;
  order.reserve(snippets.size());
  for (const Snippet& s : snippets) {
    // A blank trigger would leave the bare command word as the phrase.
    if (!unicode::is_blank(s.trigger)) order.push_back(&s);
  }
  unicode::sort_longest_first(order, [](const Snippet* s) -> std::string_view { return s->trigger; });

  unicode::PhraseReplacer text_now{std::string(text)};
  std::string phrase;
  for (const Snippet* s : order) {
    // Every phrase of this snippet contains its trigger: when the trigger does
    // not occur in the current text, none of its 30 phrases can match.
    if (!text_now.contains(s->trigger)) continue;
    for (std::string_view command : kSnippetCommandWords) {
      for (std::string_view separator : kSnippetSeparators) {
        phrase.assign(command).append(separator).append(s->trigger);
        for (std::string_view mark : kSnippetClosingMarks) {
          text_now.replace(phrase + std::string(mark), s->body);
        }
        text_now.replace(phrase, s->body);
      }
    }
  }
  return std::move(text_now).text();
}

}  // namespace quor
