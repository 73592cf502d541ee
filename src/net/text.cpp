/*
 * Cuts, converts and trims body bytes. Cutting and trimming return views into the caller's buffer,
 * so that buffer must outlive the result, while conversion returns a new string. Conversion goes
 * through ICU in two steps, charset to UTF-16 to UTF-8, and a failure ICU reports at either step
 * falls back to reading the original bytes as UTF-8, so callers get text rather than an error.
 */
#include "net/text.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <vector>

#include "core/unicode.h"

namespace quor::net {

std::string_view cut_at_char_boundary(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  // Cutting "aé" (3 bytes) at 2 lands on the second byte of é, so end moves on to 3 and the result
  // is longer than max_bytes.
  std::size_t end = max_bytes;
  // Continuation bytes are 10xxxxxx; a boundary is any other byte.
  while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  return text.substr(0, end);
}

namespace {

bool is_utf8_name(std::string_view charset) {
  std::string lower;
  for (char c : charset) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  return lower.empty() || lower == "utf-8" || lower == "utf8";
}

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};

}  // namespace

std::string decode_charset(std::string_view bytes, std::string_view charset) {
  if (is_utf8_name(charset) || bytes.empty()) return unicode::to_valid_utf8(bytes);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, ConverterCloser> conv(ucnv_open(std::string(charset).c_str(), &status));
  if (U_FAILURE(status) || !conv) return unicode::to_valid_utf8(bytes);
  // A UTF-16 buffer first, then UTF-8; ICU substitutes U+FFFD on its own.
  std::vector<UChar> wide(bytes.size() * 2 + 16);
  status = U_ZERO_ERROR;
  const int32_t wlen = ucnv_toUChars(conv.get(), wide.data(), static_cast<int32_t>(wide.size()), bytes.data(),
                                     static_cast<int32_t>(bytes.size()), &status);
  if (U_FAILURE(status)) return unicode::to_valid_utf8(bytes);
  std::unique_ptr<UConverter, ConverterCloser> utf8(ucnv_open("UTF-8", &status));
  if (U_FAILURE(status) || !utf8) return unicode::to_valid_utf8(bytes);
  // A UTF-16 unit takes at most three UTF-8 bytes (a surrogate pair takes four for two units), so
  // 10 units get 31 bytes, the last for ICU's terminator.
  std::string out(static_cast<std::size_t>(wlen) * 3 + 1, '\0');
  const int32_t olen =
      ucnv_fromUChars(utf8.get(), out.data(), static_cast<int32_t>(out.size()), wide.data(), wlen, &status);
  if (U_FAILURE(status)) return unicode::to_valid_utf8(bytes);
  out.resize(static_cast<std::size_t>(olen));
  return out;
}

std::string_view trim_ascii(std::string_view s) {
  auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
  while (!s.empty() && ws(s.front())) s.remove_prefix(1);
  while (!s.empty() && ws(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace quor::net
