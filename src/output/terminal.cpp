/*
 * Decides whether an application name belongs to a terminal emulator by looking it up in a fixed
 * list. Any directory part is cut off first, then the remaining name is compared with the entries
 * until one matches. The answer selects the key chords in the callers: a terminal missing from the
 * list gets plain Ctrl+C and Ctrl+V, and a listed name gets the chords with Shift.
 */
#include "output/terminal.h"

#include <array>

#include "core/unicode.h"

namespace quor::output {

bool is_terminal_app(std::string_view app) {
  // The size is written out: with more than 36 names the code does not compile, and with fewer the
  // unused places would be empty views, which an empty app would match. Change the number together
  // with the list. Entries hold file names without a directory, since the part up to the last
  // slash is removed before the comparison.
  static constexpr std::array<std::string_view, 36> kTerminals = {"gnome-terminal",
                                                                  "gnome-terminal-server",
                                                                  "kgx",
                                                                  "gnome-console",
                                                                  "ptyxis",
                                                                  "konsole",
                                                                  "xterm",
                                                                  "uxterm",
                                                                  "rxvt",
                                                                  "urxvt",
                                                                  "rxvt-unicode",
                                                                  "alacritty",
                                                                  "kitty",
                                                                  "terminator",
                                                                  "tilix",
                                                                  "xfce4-terminal",
                                                                  "mate-terminal",
                                                                  "lxterminal",
                                                                  "qterminal",
                                                                  "terminology",
                                                                  "st",
                                                                  "st-256color",
                                                                  "wezterm",
                                                                  "wezterm-gui",
                                                                  "foot",
                                                                  "footclient",
                                                                  "sakura",
                                                                  "guake",
                                                                  "tilda",
                                                                  "yakuake",
                                                                  "cool-retro-term",
                                                                  "deepin-terminal",
                                                                  "eterm",
                                                                  "x-terminal-emulator",
                                                                  "blackbox",
                                                                  "contour"};
  // A path or a versioned name ("xterm-379") still names the program.
  if (auto slash = app.rfind('/'); slash != std::string_view::npos) app.remove_prefix(slash + 1);
  for (auto name : kTerminals) {
    // The whole name must match, so "Alacritty" and "/usr/bin/kitty" are found, while "test" does
    // not match the entry "st".
    if (unicode::equal_ignoring_ascii_case(app, name)) return true;
  }
  // An empty app, or a path ending in a slash, also ends up here, because no entry is empty.
  return false;
}

}  // namespace quor::output
