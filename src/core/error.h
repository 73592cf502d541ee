#pragma once
// Failures as values: Result<T> carries either a value or an Error, and an
// Error carries a chain of context texts over its cause, and a kind that says
// what sort of failure it is. Callers that react to a sort of failure match
// on the kind, never on the texts: the texts are for people and may gain
// context on the way up, the kind stays what the cause made it.

#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quor {

// The sorts of failure a caller may react to differently.
enum class ErrorKind {
  Other,        // nothing a caller tells apart
  Auth,         // a service refused the credentials (HTTP 401 or 403)
  RateLimited,  // a service asked to slow down (HTTP 429)
  Timeout,      // an operation ran out of its time
  Cancelled,    // stopped on request
  NotFound,     // what was asked for does not exist (no input device, say)
};

class Error {
 public:
  Error() = default;
  explicit Error(std::string message) { chain_.push_back(std::move(message)); }
  Error(ErrorKind kind, std::string message) : kind_(kind) { chain_.push_back(std::move(message)); }

  // A new error whose outermost text is `context` and whose cause is this
  // one; the kind stays the cause's.
  [[nodiscard]] Error context(std::string context) const& {
    Error e = *this;
    e.chain_.insert(e.chain_.begin(), std::move(context));
    return e;
  }
  [[nodiscard]] Error context(std::string context) && {
    chain_.insert(chain_.begin(), std::move(context));
    return std::move(*this);
  }

  // The outermost text.
  [[nodiscard]] const std::string& what() const {
    static const std::string empty;
    return chain_.empty() ? empty : chain_.front();
  }
  // The whole chain, outermost first, joined by ": ".
  [[nodiscard]] std::string chain() const {
    std::string out;
    for (size_t i = 0; i < chain_.size(); ++i) {
      if (i) out += ": ";
      out += chain_[i];
    }
    return out;
  }
  [[nodiscard]] const std::vector<std::string>& texts() const { return chain_; }
  [[nodiscard]] ErrorKind kind() const { return kind_; }

  friend bool operator==(const Error&, const Error&) = default;

 private:
  ErrorKind kind_ = ErrorKind::Other;
  std::vector<std::string> chain_;  // outermost first
};

template <class T>
using Result = std::expected<T, Error>;

// An empty success, for Result<void>-style functions.
using Status = std::expected<void, Error>;

[[nodiscard]] inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected<Error>(Error(std::move(message)));
}
[[nodiscard]] inline std::unexpected<Error> fail(ErrorKind kind, std::string message) {
  return std::unexpected<Error>(Error(kind, std::move(message)));
}
[[nodiscard]] inline std::unexpected<Error> fail(Error error) {
  return std::unexpected<Error>(std::move(error));
}

// Wrap the error of `r` (if any) with a context text.
template <class T>
[[nodiscard]] Result<T> with_context(Result<T> r, std::string context) {
  if (!r) return std::unexpected<Error>(std::move(r.error()).context(std::move(context)));
  return r;
}

}  // namespace quor
