#include "storage/settings_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "core/paths.h"
#include "core/unicode.h"

namespace quor {
namespace fs = std::filesystem;

namespace {

// Said after every reason the file cannot be used, so that the text the
// settings page shows for a failed save tells the user what to do.
constexpr std::string_view kLeftAlone =
    "the file is left as it is and no setting is saved until it is repaired or removed";

std::string_view json_type_name(const json::Value& v) {
  switch (v.type()) {
    case json::Value::value_t::array: return "an array";
    case json::Value::value_t::string: return "a string";
    case json::Value::value_t::boolean: return "a boolean";
    case json::Value::value_t::null: return "null";
    default: return "a number";
  }
}

// The first key given twice in one object of `value` (depth first, each
// object's keys in the parsed value's order), with the path to that object
// ("zod_config"."list"[1]) unless it is the top: none when there is no such
// key. The parsed value holds only the last of the two, so a save would drop
// the other.
std::optional<std::string> repeated_member(const json::Value& value, const json::Duplicates& duplicates,
                                           const std::string& where) {
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      if (!duplicates.has(value, it.key())) continue;
      const std::string key = json::to_text(json::Value(it.key()));
      return where.empty() ? fmt::format("{} is given twice", key) : fmt::format("{} is given twice in {}", key, where);
    }
    for (auto it = value.begin(); it != value.end(); ++it) {
      const std::string inner = (where.empty() ? "" : where + ".") + json::to_text(json::Value(it.key()));
      if (auto found = repeated_member(it.value(), duplicates, inner)) return found;
    }
  } else if (value.is_array()) {
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (auto found = repeated_member(value[i], duplicates, fmt::format("{}[{}]", where, i))) return found;
    }
  }
  return std::nullopt;
}

}  // namespace

TextPosition position_in(std::string_view text, std::size_t offset) {
  TextPosition pos;
  offset = std::min(offset, text.size());
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++pos.line;
      pos.column = 1;
    } else {
      ++pos.column;
    }
  }
  return pos;
}

SettingsFile::SettingsFile(fs::path dir, SettingsContentCheck check)
    : dir_(std::move(dir)), path_(dir_ / kSettingsFileName), check_(std::move(check)) {}

Status SettingsFile::open() {
  std::lock_guard lock(mutex_);
  return open_locked();
}

Status SettingsFile::open_locked() {
  if (!opened_) {
    opened_ = true;
    (void)read_file_locked();
  }
  if (failure_) return fail(failure_->error);
  return {};
}

Result<bool> SettingsFile::reopen() {
  std::lock_guard lock(mutex_);
  if (opened_ && !failure_) return false;
  opened_ = false;
  failure_.reset();
  content_ = json::Value::object();
  if (auto s = open_locked(); !s) return fail(s.error());
  return true;
}

std::optional<SettingsFileFailure> SettingsFile::failure() {
  std::lock_guard lock(mutex_);
  return failure_;
}

Status SettingsFile::refuse(std::string reason, std::optional<TextPosition> at) {
  Error error(fmt::format("cannot read {}: {}; {}", path_.string(), reason, kLeftAlone));
  failure_ = SettingsFileFailure{error, std::move(reason), at};
  return fail(std::move(error));
}

Status SettingsFile::read_file_locked() {
  int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    int err = errno;
    if (err == ENOENT) return {};  // first run: an empty store
    return refuse(std::strerror(err));
  }
  std::string text;
  char buf[16384];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      return refuse(std::strerror(err));
    }
    if (n == 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  // The parser's texts give the line and column of the fault; they quote the
  // bytes read last, which may be the invalid ones.
  std::size_t bytes_read = 0;
  auto doc = json::parse(text, {}, &bytes_read);
  if (!doc) {
    std::optional<TextPosition> at;
    if (bytes_read > 0) at = position_in(text, bytes_read - 1);
    return refuse(unicode::to_valid_utf8(doc.error().what()), at);
  }
  if (!doc->value.is_object()) {
    auto at = position_in(text, text.find_first_not_of(" \t\r\n"));
    return refuse(fmt::format("expected a JSON object at line {}, column {}, found {}", at.line, at.column,
                              json_type_name(doc->value)),
                  at);
  }
  if (!doc->duplicates.empty()) {
    if (auto repeated = repeated_member(doc->value, doc->duplicates, "")) return refuse(std::move(*repeated));
  }
  if (check_) {
    if (auto problem = check_(doc->value)) return refuse(unicode::to_valid_utf8(*problem));
  }
  content_ = std::move(doc->value);
  return {};
}

Result<std::optional<json::Value>> SettingsFile::get(std::string_view key) {
  std::lock_guard lock(mutex_);
  if (auto s = open_locked(); !s) return fail(s.error());
  auto it = content_.find(key);
  if (it == content_.end()) return std::optional<json::Value>();
  return std::optional<json::Value>(*it);
}

Status SettingsFile::set(std::string_view key, json::Value value) {
  std::lock_guard lock(mutex_);
  if (auto s = open_locked(); !s) return s;
  content_[std::string(key)] = std::move(value);
  return {};
}

Status SettingsFile::save() {
  std::lock_guard write_lock(write_mutex_);
  std::string text;
  {
    std::lock_guard lock(mutex_);
    if (auto s = open_locked(); !s) return s;
    text = json::to_pretty_text(content_);
  }
  if (auto s = create_private_dir(dir_); !s)
    return fail(fmt::format("cannot create {}: {}", dir_.string(), s.error().what()));
  // A link is written through: the file it names is replaced, the link kept.
  std::error_code ec;
  fs::path target = path_;
  if (fs::is_symlink(fs::symlink_status(path_, ec))) {
    target = fs::weakly_canonical(path_, ec);
    if (ec) return fail(fmt::format("cannot follow the link {}: {}", path_.string(), ec.message()));
  }
  return write_file_atomic(target, text, 0600);
}

}  // namespace quor
