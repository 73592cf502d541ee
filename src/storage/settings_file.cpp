#include "storage/settings_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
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

// Why a path that names no regular file cannot hold the settings.
std::string not_a_regular_file(mode_t mode) {
  std::string_view kind = "something else";
  if (S_ISFIFO(mode)) {
    kind = "a named pipe";
  } else if (S_ISCHR(mode) || S_ISBLK(mode)) {
    kind = "a device";
  } else if (S_ISDIR(mode)) {
    kind = "a folder";
  } else if (S_ISSOCK(mode)) {
    kind = "a socket";
  }
  return fmt::format("not a regular file but {}", kind);
}

// The path at the end of the links that start at `path`, or `path` itself
// when it is no link; the end need not exist. A link's relative target is
// read against the folder the link is in.
Result<fs::path> link_end(fs::path path) {
  // As many links as the system follows in one path.
  for (int followed = 0; followed <= 40; ++followed) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(path, ec))) return path;
    const fs::path target = fs::read_symlink(path, ec);
    if (ec) return fail(ec.message());
    path = path.parent_path() / target;  // an absolute target replaces the path
  }
  return fail(std::strerror(ELOOP));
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
  duplicates_ = {};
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
  // Looked at before it is opened: opening a named pipe waits for a writer,
  // and a device such as /dev/zero never ends. A link is followed.
  struct stat st {};
  if (::stat(path_.c_str(), &st) != 0) {
    int err = errno;
    if (err == ENOENT) return {};  // first run: an empty store
    return refuse(std::strerror(err));
  }
  if (!S_ISREG(st.st_mode)) return refuse(not_a_regular_file(st.st_mode));
  // Without waiting, and looked at once more: something else may have taken
  // the file's place since.
  int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    int err = errno;
    if (err == ENOENT) return {};
    return refuse(std::strerror(err));
  }
  if (::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) {
    ::close(fd);
    return refuse(not_a_regular_file(st.st_mode));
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
  // The store holds one entry per key: a save would drop the other of two.
  // Keys given twice inside an entry are for its reader (or the check) to
  // judge.
  for (auto it = doc->value.begin(); it != doc->value.end(); ++it) {
    if (doc->duplicates.has(doc->value, it.key()))
      return refuse(fmt::format("{} is given twice", json::to_text(json::Value(it.key()))));
  }
  if (check_) {
    if (auto problem = check_(doc->value, doc->duplicates)) return refuse(unicode::to_valid_utf8(*problem));
  }
  if (doc->duplicates.empty()) {
    content_ = std::move(doc->value);
  } else {
    // The notes about values a later key replaced go with the parse.
    auto kept = json::copy_document(doc->value, doc->duplicates);
    content_ = std::move(kept.value);
    duplicates_ = std::move(kept.duplicates);
  }
  return {};
}

Result<std::optional<json::Value>> SettingsFile::get(std::string_view key) {
  std::lock_guard lock(mutex_);
  if (auto s = open_locked(); !s) return fail(s.error());
  auto it = content_.find(key);
  if (it == content_.end()) return std::optional<json::Value>();
  return std::optional<json::Value>(*it);
}

Result<std::optional<json::Document>> SettingsFile::get_document(std::string_view key) {
  std::lock_guard lock(mutex_);
  if (auto s = open_locked(); !s) return fail(s.error());
  auto it = content_.find(key);
  if (it == content_.end()) return std::optional<json::Document>();
  return std::optional<json::Document>(json::copy_document(*it, duplicates_));
}

Status SettingsFile::set(std::string_view key, json::Value value) {
  std::lock_guard lock(mutex_);
  if (auto s = open_locked(); !s) return s;
  if (auto it = content_.find(key); it != content_.end()) duplicates_.forget(*it);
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
  // A link is written through: the file it names is replaced, or made when
  // missing, and the link kept.
  auto target = link_end(path_);
  if (!target) return fail(fmt::format("cannot follow the link {}: {}", path_.string(), target.error().what()));
  return write_file_atomic(*target, text, 0600);
}

}  // namespace quor
