// libFuzzer target: the hallucination filter on any bytes. The kept text must
// be a stretch of the input, and filtering it again must keep it whole.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "stt/hallucinations.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static constexpr std::string_view kLanguages[] = {"ru", "en", "multi"};
  const std::string_view language = kLanguages[data[0] % 3];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  const std::string kept = quor::stt::filter_hallucinations(text, language);
  if (text.find(kept) == std::string_view::npos) std::abort();
  if (quor::stt::filter_hallucinations(kept, language) != kept) std::abort();

  (void)quor::stt::is_hallucination_phrase(text, language);
  const std::string stripped = quor::stt::strip_punctuation(text);
  if (stripped.size() > text.size()) std::abort();
  for (const std::string& word : quor::stt::hallucination_words(text)) {
    if (word.empty()) std::abort();
  }
  return 0;
}
