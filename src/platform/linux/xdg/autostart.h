#pragma once
// Start at login through an XDG autostart entry: the file
// "quor-dive.desktop" in $XDG_CONFIG_HOME/autostart (default
// ~/.config/autostart) that launches the executable with no arguments.
//
// Thread safety: any thread; each call is one file operation.

#include <filesystem>
#include <string>
#include <string_view>

#include "runtime/desktop_services.h"

namespace quor::platform::xdg {

class XdgAutoStart final : public AutoStart {
 public:
  XdgAutoStart(std::filesystem::path autostart_dir, std::string executable)
      : dir_(std::move(autostart_dir)), executable_(std::move(executable)) {}

  [[nodiscard]] Result<bool> is_enabled() override;
  [[nodiscard]] Status enable() override;
  [[nodiscard]] Status disable() override;

  [[nodiscard]] std::filesystem::path entry_path() const { return dir_ / "quor-dive.desktop"; }

  // $XDG_CONFIG_HOME/autostart, or ~/.config/autostart.
  [[nodiscard]] static Result<std::filesystem::path> default_dir();
  // The running executable's absolute path.
  [[nodiscard]] static Result<std::string> current_executable();

 private:
  std::filesystem::path dir_;
  std::string executable_;
};

// The entry's text for an executable path (quoted for the Exec key).
std::string desktop_entry(std::string_view executable);

}  // namespace quor::platform::xdg
