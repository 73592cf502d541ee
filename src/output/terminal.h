#pragma once
// Terminal emulators copy with Ctrl+Shift+C and paste with Ctrl+Shift+V;
// Ctrl+C there interrupts the running program. The chords of output and
// selection capture depend on this decision.
//
// Thread safety: pure; any thread.

#include <string_view>

namespace quor::output {

// Whether `app` names a terminal emulator: an executable file name
// ("gnome-terminal-server", "xterm") or a window class ("Alacritty"),
// compared without regard to ASCII case.
[[nodiscard]] bool is_terminal_app(std::string_view app);

}  // namespace quor::output
