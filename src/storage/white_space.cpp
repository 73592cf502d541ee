/*
 * Decodes UTF-8 by hand for a strict validity check and a trim at both ends. Both callers advance
 * by the length that `decode` reports and take length 0 as malformed input: `is_valid_utf8` then
 * answers false, while `trim` stops there and keeps the bytes. The view that `trim` returns points
 * into the caller's buffer and must not outlive it.
 */
#include "storage/white_space.h"

#include <cstdint>

namespace quor::settings_text {
namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Decodes one character at `i`; its length in `len` (0 when invalid).
char32_t decode(std::string_view s, std::size_t i, std::size_t& len) {
  auto b = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  std::uint8_t c0 = b(i);
  len = 0;
  if (c0 < 0x80) {
    len = 1;
    return c0;
  }
  std::size_t n = c0 >= 0xF0 ? 4 : c0 >= 0xE0 ? 3 : c0 >= 0xC0 ? 2 : 0;
  if (n == 0 || c0 > 0xF4 || i + n > s.size()) return 0;
  // The mask keeps the payload bits of the lead byte. For E2 80 89, n is 3 and the mask 0x0F, so
  // `cp` goes 0x2, 0x80, 0x2009.
  char32_t cp = c0 & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  len = n;
  return cp;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len;
    decode(text, i, len);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string_view trim(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t len;
    char32_t c = decode(text, begin, len);
    if (len == 0 || !is_white_space(c)) break;
    begin += len;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Step back to the start of the last character.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80 && end - start < 4) --start;
    std::size_t len;
    char32_t c = decode(text, start, len);
    // The length must match exactly: for the bytes 20 80 the blank decodes with length 1, not 2,
    // and the stray byte is kept.
    if (len != end - start || !is_white_space(c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace quor::settings_text
