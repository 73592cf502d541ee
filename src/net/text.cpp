#include "net/text.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <vector>

namespace quor::net {

std::string_view cut_at_char_boundary(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  std::size_t end = max_bytes;
  // Continuation bytes are 10xxxxxx; a boundary is any other byte.
  while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  return text.substr(0, end);
}

std::string utf8_lossy(std::string_view in) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(in.size());
  std::size_t i = 0;
  while (i < in.size()) {
    const auto b0 = static_cast<unsigned char>(in[i]);
    if (b0 < 0x80) {
      out.push_back(static_cast<char>(b0));
      ++i;
      continue;
    }
    std::size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      len = 3;
      if (b0 == 0xE0) lo = 0xA0;  // overlong
      if (b0 == 0xED) hi = 0x9F;  // surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      len = 4;
      if (b0 == 0xF0) lo = 0x90;  // overlong
      if (b0 == 0xF4) hi = 0x8F;  // above U+10FFFF
    }
    if (len == 0) {
      out += kReplacement;
      ++i;
      continue;
    }
    // The longest valid prefix of a broken sequence is replaced by one U+FFFD.
    std::size_t n = 1;
    for (; n < len && i + n < in.size(); ++n) {
      const auto b = static_cast<unsigned char>(in[i + n]);
      const unsigned char l = n == 1 ? lo : 0x80, h = n == 1 ? hi : 0xBF;
      if (b < l || b > h) break;
    }
    if (n == len) {
      out.append(in.substr(i, len));
    } else {
      out += kReplacement;
    }
    i += n;
  }
  return out;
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
  if (is_utf8_name(charset) || bytes.empty()) return utf8_lossy(bytes);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, ConverterCloser> conv(ucnv_open(std::string(charset).c_str(), &status));
  if (U_FAILURE(status) || !conv) return utf8_lossy(bytes);
  // A UTF-16 buffer first, then UTF-8; ICU substitutes U+FFFD on its own.
  std::vector<UChar> wide(bytes.size() * 2 + 16);
  status = U_ZERO_ERROR;
  const int32_t wlen = ucnv_toUChars(conv.get(), wide.data(), static_cast<int32_t>(wide.size()), bytes.data(),
                                     static_cast<int32_t>(bytes.size()), &status);
  if (U_FAILURE(status)) return utf8_lossy(bytes);
  std::unique_ptr<UConverter, ConverterCloser> utf8(ucnv_open("UTF-8", &status));
  if (U_FAILURE(status) || !utf8) return utf8_lossy(bytes);
  std::string out(static_cast<std::size_t>(wlen) * 3 + 1, '\0');
  const int32_t olen =
      ucnv_fromUChars(utf8.get(), out.data(), static_cast<int32_t>(out.size()), wide.data(), wlen, &status);
  if (U_FAILURE(status)) return utf8_lossy(bytes);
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
