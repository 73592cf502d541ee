#pragma once
// The global hotkey: its text form ("Ctrl+Space", "Ctrl+Alt"), registration
// with the desktop's global-shortcut facility or, for a combination of
// modifier keys alone, with the ModifierWatcher, and the answer of
// `get_hotkey_conflict`.
//
// Presses and releases reach the HotkeyCallbacks on the thread that detects
// them (the shortcut listener's or the watcher's), one at a time and in the
// order they happened; the callbacks must return quickly (hand the request
// on, never wait for the dictation).

#include <nlohmann/json.hpp>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/error.h"

namespace quor {
class HotkeyConflict;
}

namespace quor::pipeline {

class ModifierWatcher;

// Modifier keys of a hotkey; for a modifier-only hotkey, those the watcher
// requires.
struct ModifierCombo {
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
  bool win = false;
  friend bool operator==(const ModifierCombo&, const ModifierCombo&) = default;
};

// A modifier set plus one key, the key named by its W3C UI Events code value
// ("KeyA", "Digit0", "F1", "Space", "Backquote", ...).
struct Shortcut {
  ModifierCombo modifiers;
  std::string code;
  friend bool operator==(const Shortcut&, const Shortcut&) = default;
};

using ParsedHotkey = std::variant<ModifierCombo, Shortcut>;

// The code value of a key name (already trimmed and lower-cased), or nullopt
// for a name that is no key of the table.
[[nodiscard]] std::optional<std::string_view> key_code_for_name(std::string_view name);

// A text made of at least two different modifier words and nothing else.
[[nodiscard]] std::optional<ModifierCombo> parse_modifier_combo(std::string_view text);

// A modifier-only combination, or modifiers plus a key; "Invalid hotkey: {}"
// with the whole text otherwise.
[[nodiscard]] Result<ParsedHotkey> parse_hotkey(std::string_view text);

struct HotkeyCallbacks {
  std::function<void()> on_pressed;
  std::function<void()> on_released;
};

// The desktop's global-shortcut facility. The implementation delivers the
// registered shortcut's presses and releases to the HotkeyCallbacks it was
// built with: one press and one release per physical press, however long
// the key is held.
// Thread safety: any thread.
class GlobalShortcuts {
 public:
  virtual ~GlobalShortcuts() = default;
  // Fails with a text for the user when the combination cannot be taken
  // (another program holds it).
  [[nodiscard]] virtual Status register_shortcut(const Shortcut& shortcut) = 0;
  virtual void unregister_all() = 0;
};

// `register_hotkey` and `pause_hotkey`: at most one hotkey is active at a
// time, a registered shortcut or the watcher.
// Thread safety: any thread; calls are serialised.
class HotkeyRegistrar {
 public:
  HotkeyRegistrar(GlobalShortcuts& shortcuts, ModifierWatcher& watcher) : shortcuts_(shortcuts), watcher_(watcher) {}

  // Parses `text` first: a text that does not parse fails with "Invalid
  // hotkey: {}" and leaves the current hotkey working. Otherwise the current
  // hotkey goes and the new one is registered; when the facility refuses it,
  // its error text is returned and no hotkey is active.
  [[nodiscard]] Status register_hotkey(std::string_view text);

  // Stops the watcher and unregisters every shortcut.
  void pause_hotkey();

 private:
  void clear_locked();
  std::mutex mu_;
  GlobalShortcuts& shortcuts_;
  ModifierWatcher& watcher_;
};

// The body of the command `get_hotkey_conflict`: the text, or null.
[[nodiscard]] nlohmann::json get_hotkey_conflict(const HotkeyConflict& conflict);

}  // namespace quor::pipeline
