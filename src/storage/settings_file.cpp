#include "storage/settings_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "core/paths.h"

namespace quor {
namespace fs = std::filesystem;

SettingsFile::SettingsFile(fs::path dir) : dir_(std::move(dir)), path_(dir_ / kSettingsFileName) {}

Status SettingsFile::open() {
  std::lock_guard lock(mutex_);
  return open_locked();
}

Status SettingsFile::open_locked() {
  if (loaded_) return {};
  int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    int err = errno;
    if (err == ENOENT) {
      loaded_ = true;  // first run: an empty store
      return {};
    }
    return fail(fmt::format("cannot open {}: {}", path_.string(), std::strerror(err)));
  }
  std::string text;
  char buf[16384];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      return fail(fmt::format("cannot read {}: {}", path_.string(), std::strerror(err)));
    }
    if (n == 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  auto doc = json::parse(text);
  // Anything but an object is a broken file: start empty and leave the file
  // as it is until a save replaces it.
  content_ = doc && doc->value.is_object() ? std::move(doc->value) : json::Value::object();
  loaded_ = true;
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
  return write_file_atomic(path_, text, 0600);
}

}  // namespace quor
