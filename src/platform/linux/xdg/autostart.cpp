/*
 * Turns start at login on and off by writing or removing one desktop entry. The file itself is the
 * state: nothing is cached, and is_enabled() looks only for a regular file, without reading its
 * contents. enable() creates the folder first, then writes the text that desktop_entry() builds
 * around the quoted path.
 */
#include "platform/linux/xdg/autostart.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "core/paths.h"

namespace quor::platform::xdg {

namespace fs = std::filesystem;

namespace {
// The Exec key's quoting: the path in double quotes, with the characters
// '"', '`', '$' and the backslash escaped by a backslash; then the
// desktop-entry string escape doubles every backslash once more.
std::string quote_exec(std::string_view path) {
  // The order of the two passes matters, as the second must also double the backslashes the first
  // adds: a$b becomes "a\$b" and then "a\\$b", and one backslash in the path ends up as four.
  std::string quoted = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  std::string escaped;
  for (char c : quoted) {
    if (c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}
}  // namespace

std::string desktop_entry(std::string_view executable) {
  return fmt::format(
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Quor Dive\n"
      "Comment=Voice dictation\n"
      "Exec={}\n"
      "Icon=quor-dive\n"
      "Terminal=false\n"
      "X-GNOME-Autostart-enabled=true\n",
      quote_exec(executable));
}

Result<bool> XdgAutoStart::is_enabled() {
  std::error_code ec;
  auto status = fs::status(entry_path(), ec);
  // A missing entry is the ordinary disabled state and gives false; other errors are reported.
  if (ec && ec != std::errc::no_such_file_or_directory) return fail(ec.message());
  return fs::is_regular_file(status);
}

Status XdgAutoStart::enable() {
  if (executable_.empty()) return fail("the program's own path is unknown");
  std::error_code ec;
  fs::create_directories(dir_, ec);
  if (ec) return fail(fmt::format("cannot create {}: {}", dir_.string(), ec.message()));
  return write_file_atomic(entry_path(), desktop_entry(executable_), 0644);
}

Status XdgAutoStart::disable() {
  std::error_code ec;
  // Removing a file that is not there sets no error, so disabling twice succeeds.
  fs::remove(entry_path(), ec);
  if (ec) return fail(fmt::format("cannot remove {}: {}", entry_path().string(), ec.message()));
  return {};
}

Result<fs::path> XdgAutoStart::default_dir() {
  // An empty or relative XDG_CONFIG_HOME is passed over in favour of HOME.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/')
    return fs::path(config) / "autostart";
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return fs::path(home) / ".config" / "autostart";
  return fail("the configuration folder cannot be resolved: neither XDG_CONFIG_HOME nor HOME is set");
}

Result<std::string> XdgAutoStart::current_executable() {
  std::error_code ec;
  auto path = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return fail(ec.message());
  return path.string();
}

}  // namespace quor::platform::xdg
