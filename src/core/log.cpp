/*
 * Turns logging calls into formatted lines on the console, in a daily file and on any added sinks.
 * One process-wide state, guarded by a shared mutex, holds the filter and the sink lists. Callers
 * ask enabled() first and then call write(), which does no filtering of its own. init() builds a
 * new filter and sink list and swaps them in together, so a line never sees half of a new setup.
 * Sinks can be added and removed before or after init().
 */
#include "core/log.h"

#include <spdlog/details/log_msg.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/daily_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <shared_mutex>

namespace quor::log {
namespace {

constexpr std::string_view kProgramDirective = "quor_varnu=info";

spdlog::level::level_enum to_spdlog(Level l) {
  switch (l) {
    case Level::trace: return spdlog::level::trace;
    case Level::debug: return spdlog::level::debug;
    case Level::info: return spdlog::level::info;
    case Level::warn: return spdlog::level::warn;
    case Level::error: return spdlog::level::err;
    case Level::off: return spdlog::level::off;
  }
  return spdlog::level::off;
}

// "%*": the level in capitals, as "ERROR", " WARN", " INFO", "DEBUG", "TRACE".
class LevelFlag final : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
    std::string_view s;
    switch (msg.level) {
      case spdlog::level::trace: s = "TRACE"; break;
      case spdlog::level::debug: s = "DEBUG"; break;
      case spdlog::level::info: s = " INFO"; break;
      case spdlog::level::warn: s = " WARN"; break;
      // Every level above warn shares this label.
      default: s = "ERROR"; break;
    }
    dest.append(s.data(), s.data() + s.size());
  }
  std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<LevelFlag>(); }
};

// The custom flag has to be registered before set_pattern, because the pattern is compiled there
// and looks up '*' at that moment. %n prints the logger name, which write() fills with the target;
// %^ and %$ bound the part that a colour sink colours.
std::unique_ptr<spdlog::formatter> make_formatter() {
  auto f = std::make_unique<spdlog::pattern_formatter>();
  f->add_flag<LevelFlag>('*').set_pattern("%Y-%m-%dT%H:%M:%S.%f %^%*%$ %n: %v");
  return f;
}

// Naming policy for the daily sink. Only the folder of `base` is used; its file name is dropped. A
// tm counts years from 1900 and months from 0, so tm_year 125, tm_mon 0, tm_mday 5 gives
// quor.log.2025-01-05.
struct DailyName {
  static spdlog::filename_t calc_filename(const spdlog::filename_t& base, const std::tm& t) {
    return (std::filesystem::path(base).parent_path() / daily_file_name(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday))
        .string();
  }
};

struct State {
  // Held shared while lines are written and exclusively while the fields below change.
  std::shared_mutex mu;
  Filter filter;
  std::vector<std::shared_ptr<spdlog::sinks::sink>> sinks;
  // Kept apart from `sinks` so that a repeated init() replaces the console and file but leaves
  // these in place.
  std::vector<std::shared_ptr<spdlog::sinks::sink>> extra;
  bool initialised = false;
};

State& state() {
  // Created on first use, so logging calls work even before init().
  static State s;  // the process-wide logger, like any logging library's default
  return s;
}

std::optional<Level> parse_level(std::string_view s) {
  std::string l(s);
  // The lambda takes unsigned char because std::tolower is undefined for negative char values.
  std::transform(l.begin(), l.end(), l.begin(), [](unsigned char c) { return std::tolower(c); });
  if (l == "trace") return Level::trace;
  if (l == "debug") return Level::debug;
  if (l == "info") return Level::info;
  if (l == "warn" || l == "warning") return Level::warn;
  if (l == "error" || l == "err") return Level::error;
  if (l == "off") return Level::off;
  return std::nullopt;
}

bool valid_target(std::string_view t) {
  return !t.empty() && std::all_of(t.begin(), t.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '_' || c == ':' || c == '-' || c == '.';
  });
}

}  // namespace

// Levels are tried before targets, so a bare "warn" sets the level for every target instead of
// naming one. Only the outer white space is trimmed: "a= debug" is refused, as are "=debug" and
// "a=".
std::optional<Directive> parse_directive(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  auto eq = text.find('=');
  if (eq == std::string_view::npos) {
    if (auto l = parse_level(text)) return Directive{"", *l};
    // A bare target enables everything for it.
    if (valid_target(text)) return Directive{std::string(text), Level::trace};
    return std::nullopt;
  }
  auto target = text.substr(0, eq);
  auto level = parse_level(text.substr(eq + 1));
  if (!level || !valid_target(target)) return std::nullopt;
  return Directive{std::string(target), *level};
}

std::vector<Directive> parse_directives(std::string_view text) {
  std::vector<Directive> out;
  while (!text.empty()) {
    auto comma = text.find(',');
    auto part = text.substr(0, comma);
    if (auto d = parse_directive(part)) out.push_back(*d);
    // Needed to end the loop: npos + 1 wraps to 0, so the last part would be parsed again forever.
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return out;
}

// Keeps targets unique, which also means two directives of equal length can never both match in
// level_for().
void Filter::add(Directive d) {
  for (auto& existing : directives_) {
    if (existing.target == d.target) {
      existing = std::move(d);
      return;
    }
  }
  directives_.push_back(std::move(d));
}

// Matching is by plain text prefix, and an empty target matches everything with length 0, so any
// other match beats it. With "warn", "quor_varnu=info" and "quor_varnu::net=trace", the target
// "quor_varnu::net::tls" gets trace and "other" gets warn.
Level Filter::level_for(std::string_view target) const {
  const Directive* best = nullptr;
  for (const auto& d : directives_) {
    if (target.starts_with(d.target) && (!best || d.target.size() > best->target.size())) best = &d;
  }
  return best ? best->level : Level::off;
}

bool Filter::enabled(std::string_view target, Level level) const {
  // The first test matters for silent targets: their level is off, and off >= off would let an off
  // line through.
  return level != Level::off && level >= level_for(target);
}

std::string daily_file_name(int year, int month, int day) {
  return fmt::format("quor.log.{:04}-{:02}-{:02}", year, month, day);
}

void init(const Options& options) {
  Filter filter;
  for (const auto& d : options.env_directives) filter.add(d);
  auto program = parse_directive(kProgramDirective);
  if (!program) std::abort();  // "static directive is valid"
  // Added last, so it replaces an environment directive for exactly "quor_varnu"; longer targets
  // such as "quor_varnu::net=debug" still win for their own lines.
  filter.add(*program);

  std::vector<std::shared_ptr<spdlog::sinks::sink>> sinks;
  if (options.console) {
    auto console = std::make_shared<spdlog::sinks::stdout_color_sink_mt>();
    console->set_formatter(make_formatter());
    // The sinks accept every level; the choice is left to the filter.
    console->set_level(spdlog::level::trace);
    sinks.push_back(std::move(console));
  }
  if (options.log_dir) {
    std::error_code ec;
    // An error code is used instead of an exception, so a folder that cannot be created just
    // leaves the file sink out.
    std::filesystem::create_directories(*options.log_dir, ec);
    if (!ec) {
      try {
        auto base = (std::filesystem::path(*options.log_dir) / "quor.log").string();
        // The two zeros are the hour and minute of rotation: a new file starts at midnight.
        auto file = std::make_shared<spdlog::sinks::daily_file_sink<std::mutex, DailyName>>(base, 0, 0);
        file->set_formatter(make_formatter());
        file->set_level(spdlog::level::trace);
        sinks.push_back(std::move(file));
      } catch (const std::exception&) {
        // No file sink; the console still works.
      }
    }
  }

  auto& s = state();
  // Taken only after the sinks are built, so other threads' logging does not wait on file system
  // work.
  std::unique_lock lock(s.mu);
  s.filter = std::move(filter);
  s.sinks = std::move(sinks);
  s.initialised = true;
}

bool enabled(std::string_view target, Level level) {
  auto& s = state();
  std::shared_lock lock(s.mu);
  // Before init() the filter is empty and would silence everything, so a fixed rule stands in for
  // it.
  if (!s.initialised) return level >= Level::info && target.starts_with("quor_varnu");
  return s.filter.enabled(target, level);
}

void write(std::string_view target, Level level, std::string_view message) {
  auto& s = state();
  spdlog::details::log_msg msg(spdlog::source_loc{}, spdlog::string_view_t(target.data(), target.size()),
                               to_spdlog(level), spdlog::string_view_t(message.data(), message.size()));
  // A shared lock lets several threads write at once, so each sink must do its own locking, added
  // ones included.
  std::shared_lock lock(s.mu);
  // Each line reaches its file at once (the log is written synchronously):
  // a line must be readable while the program runs, not only at exit.
  for (auto& sink : s.sinks) {
    sink->log(msg);
    sink->flush();
  }
  for (auto& sink : s.extra) sink->log(msg);
}

void flush() {
  auto& s = state();
  std::shared_lock lock(s.mu);
  for (auto& sink : s.sinks) sink->flush();
}

void add_sink(std::shared_ptr<spdlog::sinks::sink> sink) {
  auto& s = state();
  std::unique_lock lock(s.mu);
  s.extra.push_back(std::move(sink));
}

void remove_sink(const std::shared_ptr<spdlog::sinks::sink>& sink) {
  auto& s = state();
  // The exclusive lock waits for writes in progress, so once this returns no write() is still
  // using the sink.
  std::unique_lock lock(s.mu);
  std::erase(s.extra, sink);
}

}  // namespace quor::log
