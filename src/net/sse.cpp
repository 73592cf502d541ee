/*
 * Buffers stream bytes, cuts them into lines and hands each data payload to the handler until the
 * end marker arrives.
 */
#include "net/sse.h"

#include "core/unicode.h"

namespace quor::net {

namespace {
constexpr std::string_view kDataPrefix = "data: ";
constexpr std::string_view kDone = "data: [DONE]";
}  // namespace

SseDataParser::State SseDataParser::feed(std::string_view bytes) {
  if (state_ == State::done) return state_;
  pending_.append(bytes);
  std::size_t start = 0;
  for (;;) {
    const std::size_t nl = pending_.find('\n', start);
    if (nl == std::string::npos) break;
    const std::string_view line = unicode::trim(std::string_view(pending_).substr(start, nl - start));
    start = nl + 1;
    if (line == kDone) {
      state_ = State::done;
      pending_.clear();
      return state_;
    }
    if (line.size() < kDataPrefix.size() || !line.starts_with(kDataPrefix)) continue;
    // The payload is a view into pending_, so the handler must copy what it wants to keep: the
    // erase below or a later append can move the bytes.
    on_data_(line.substr(kDataPrefix.size()));
  }
  pending_.erase(0, start);
  return state_;
}

}  // namespace quor::net
