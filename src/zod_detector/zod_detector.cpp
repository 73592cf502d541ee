/*
 * Turns the focused window's raw title and path into a bounded title, a bare file name and a kind.
 * detect_target_zod drives it: limit_title repairs and cuts the title, and classify_zod looks the
 * repaired file name up in one constant table. No state is kept between calls, so each result
 * describes the window of that moment.
 */
#include "zod_detector/zod_detector.h"

#include <array>
#include <utility>

#include "core/unicode.h"

namespace quor {
namespace {

struct KeywordList {
  ZodDera kind;
  std::array<std::string_view, 5> words;  // unused slots are empty
};

constexpr std::array<KeywordList, 4> kKeywords = {{
    {ZodDera::Email, {"outlook", "gmail", "thunderbird", "mail"}},
    {ZodDera::Chat, {"slack", "discord", "wechat", "telegram", "teams"}},
    {ZodDera::Code, {"code", "intellij", "vim", "nvim", "cursor"}},
    {ZodDera::Document, {"word", "docs", "notion", "obsidian", "typora"}},
}};

// The longest title kept, in UTF-16 code units.
constexpr std::size_t kMaxTitleUnits = 511;

// Units are counted on the repaired text, so the cut falls between whole characters. With 510
// units counted, a character above U+FFFF brings the sum to 512 and is dropped whole, leaving 510.
std::string limit_title(std::string_view title) {
  std::string valid = unicode::to_valid_utf8(title);
  std::size_t units = 0;
  for (std::size_t i = 0; i < valid.size();) {
    unicode::Char c = unicode::decode_at(valid, i);
    units += c.cp >= 0x10000 ? 2 : 1;
    if (units > kMaxTitleUnits) {
      valid.resize(i);
      break;
    }
    i += c.length;
  }
  return valid;
}

}  // namespace

std::string_view to_string(ZodDera kind) {
  switch (kind) {
    case ZodDera::Email: return "Email";
    case ZodDera::Chat: return "Chat";
    case ZodDera::Code: return "Code";
    case ZodDera::Document: return "Document";
    case ZodDera::General: break;
  }
  return "General";
}

ZodDera classify_zod(std::string_view zod_name) {
  const std::string lower = unicode::to_lower(zod_name);
  for (const auto& list : kKeywords) {
    for (std::string_view word : list.words) {
      // An empty word is found in any string, so without this check Email's unused fifth slot
      // would claim each name its four words miss.
      if (!word.empty() && lower.find(word) != std::string::npos) return list.kind;
    }
  }
  return ZodDera::General;
}

TargetZod detect_target_zod(WindowSystem& windows) {
  TargetZod target;
  std::optional<ActiveWindowInfo> window = windows.active_window();
  if (!window) return target;
  target.window_title = limit_title(window->title);
  std::string_view path = window->executable_path;
  if (auto slash = path.rfind('/'); slash != std::string_view::npos) path.remove_prefix(slash + 1);
  target.zod_name = unicode::to_valid_utf8(path);
  target.zod_dera = classify_zod(target.zod_name);
  return target;
}

}  // namespace quor
