#pragma once
// The data lines of a server-sent-event stream in the form chat-completion
// services send it: "data: <payload>" lines, ended by "data: [DONE]".
//
// Thread safety: one parser per stream, used by one thread at a time.

#include <functional>
#include <string>
#include <string_view>

namespace quor::net {

class SseDataParser {
 public:
  enum class State { reading, done };

  // Called with the payload after "data: " of each data line, in order.
  using DataHandler = std::function<void(std::string_view payload)>;

  explicit SseDataParser(DataHandler on_data) : on_data_(std::move(on_data)) {}

  // Feeds the next bytes of the stream; lines may be split anywhere across
  // calls. Every complete line (ended by a line feed) is trimmed of Unicode
  // white space at both ends (CR included); lines that do not begin with exactly
  // "data: " are skipped. "data: [DONE]" ends the stream: feed() returns
  // done and ignores everything after it, now and later. Bytes after the last
  // line feed wait for the next call and are dropped if none comes.
  State feed(std::string_view bytes);

  [[nodiscard]] State state() const { return state_; }

 private:
  DataHandler on_data_;
  std::string pending_;  // bytes not yet ended by a line feed
  State state_ = State::reading;
};

}  // namespace quor::net
