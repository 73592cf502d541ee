#pragma once
// Logging facade. Every line has a target: the module that writes it, such as
// "quor_varnu::storage". A filter of directives decides which targets pass at
// which level: "LEVEL" applies to every target, "TARGET=LEVEL" to targets that
// begin with TARGET; the longest matching target wins, and a target that no
// directive matches is silent.
//
// Thread safety: every function here may be called from any thread.

#include <fmt/format.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace spdlog::sinks {
class sink;
}

namespace quor::log {

enum class Level { trace = 0, debug = 1, info = 2, warn = 3, error = 4, off = 5 };

struct Directive {
  std::string target;  // empty: every target
  Level level;
};

// Parses "a=debug,warn,quor_varnu::net=trace"; directives that do not parse are
// skipped.
std::vector<Directive> parse_directives(std::string_view text);

// Parses one directive; nullopt when it is malformed.
std::optional<Directive> parse_directive(std::string_view text);

class Filter {
 public:
  // Adds a directive; one with the same target replaces the earlier one.
  void add(Directive d);
  [[nodiscard]] bool enabled(std::string_view target, Level level) const;
  [[nodiscard]] Level level_for(std::string_view target) const;

 private:
  std::vector<Directive> directives_;
};

struct Options {
  std::vector<Directive> env_directives;  // from the environment, parsed
  std::optional<std::string> log_dir;     // daily file "quor.log.YYYY-MM-DD" there
  bool console = true;
};

// Installs the process-wide logger: the filter is the environment's directives
// plus "quor_varnu=info"; sinks are the console and, when `log_dir` can be
// created, the daily file. Safe to call again (tests); the last call wins.
void init(const Options& options);

// The file name of the daily log for a date: "quor.log.YYYY-MM-DD".
std::string daily_file_name(int year, int month, int day);

bool enabled(std::string_view target, Level level);
void write(std::string_view target, Level level, std::string_view message);
void flush();

// Extra sinks (tests capture lines through these).
void add_sink(std::shared_ptr<spdlog::sinks::sink> sink);
void remove_sink(const std::shared_ptr<spdlog::sinks::sink>& sink);

template <class... A>
void trace(std::string_view target, fmt::format_string<A...> f, A&&... a) {
  if (enabled(target, Level::trace)) write(target, Level::trace, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void debug(std::string_view target, fmt::format_string<A...> f, A&&... a) {
  if (enabled(target, Level::debug)) write(target, Level::debug, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void info(std::string_view target, fmt::format_string<A...> f, A&&... a) {
  if (enabled(target, Level::info)) write(target, Level::info, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void warn(std::string_view target, fmt::format_string<A...> f, A&&... a) {
  if (enabled(target, Level::warn)) write(target, Level::warn, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void error(std::string_view target, fmt::format_string<A...> f, A&&... a) {
  if (enabled(target, Level::error)) write(target, Level::error, fmt::format(f, std::forward<A>(a)...));
}

}  // namespace quor::log
