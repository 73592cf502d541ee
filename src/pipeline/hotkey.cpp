/*
 * Turns a hotkey text into either a set of modifiers alone or modifiers plus one key, and makes
 * the result the single active hotkey. The text is cut at its plus signs; a first pass accepts it
 * only if every piece is a modifier, and a second treats the last piece as the key. The registrar
 * parses before it takes its mutex, then clears both the watcher and the shortcut facility and
 * starts just the one that fits. Old and new hotkeys therefore never overlap, and a failed
 * registration leaves none active.
 */
#include "pipeline/hotkey.h"

#include <fmt/format.h>

#include <array>
#include <utility>
#include <vector>

#include "core/log.h"
#include "core/unicode.h"
#include "pipeline/modifier_watcher.h"
#include "runtime/shared_values.h"

namespace quor::pipeline {

namespace {

constexpr const char* kTarget = "quor_varnu::pipeline";

// Pieces between the "+" signs, trimmed and lower-cased (empty ones kept).
std::vector<std::string> split_pieces(std::string_view text) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  // Runs at least once, so the result is never empty and callers may use back(). "Ctrl+ A" gives
  // "ctrl" and "a", "a+" gives "a" and an empty piece, and an empty text gives one empty piece.
  for (;;) {
    std::size_t plus = text.find('+', start);
    std::string_view piece = text.substr(start, plus == std::string_view::npos ? plus : plus - start);
    pieces.push_back(unicode::to_lower(unicode::trim(piece)));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  return pieces;
}

// Sets the modifier a word names; false when the word names none.
bool apply_modifier(std::string_view word, ModifierCombo& combo) {
  // The assignment is also the return value, so a match sets the flag and yields true in one step.
  // Naming the same modifier twice changes nothing.
  if (word == "ctrl" || word == "control") return combo.ctrl = true;
  if (word == "alt") return combo.alt = true;
  if (word == "shift") return combo.shift = true;
  if (word == "win" || word == "cmd" || word == "meta" || word == "super") return combo.win = true;
  return false;
}

}  // namespace

// The views returned point into static tables, so they stay valid after the call. Matching is
// exact, so the caller must have trimmed and lower-cased the name.
std::optional<std::string_view> key_code_for_name(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 43> kNamed = {{
      {"space", "Space"},
      {"enter", "Enter"},
      {"return", "Enter"},
      {"tab", "Tab"},
      {"esc", "Escape"},
      {"escape", "Escape"},
      {"backspace", "Backspace"},
      {"delete", "Delete"},
      {"insert", "Insert"},
      {"home", "Home"},
      {"end", "End"},
      {"pageup", "PageUp"},
      {"pagedown", "PageDown"},
      {"up", "ArrowUp"},
      {"arrowup", "ArrowUp"},
      {"down", "ArrowDown"},
      {"arrowdown", "ArrowDown"},
      {"left", "ArrowLeft"},
      {"arrowleft", "ArrowLeft"},
      {"right", "ArrowRight"},
      {"arrowright", "ArrowRight"},
      {"`", "Backquote"},
      {"backquote", "Backquote"},
      {"-", "Minus"},
      {"minus", "Minus"},
      {"=", "Equal"},
      {"equal", "Equal"},
      {"[", "BracketLeft"},
      {"bracketleft", "BracketLeft"},
      {"]", "BracketRight"},
      {"bracketright", "BracketRight"},
      {"\\", "Backslash"},
      {"backslash", "Backslash"},
      {";", "Semicolon"},
      {"semicolon", "Semicolon"},
      {"'", "Quote"},
      {"quote", "Quote"},
      {",", "Comma"},
      {"comma", "Comma"},
      {".", "Period"},
      {"period", "Period"},
      {"/", "Slash"},
      {"slash", "Slash"},
  }};
  static constexpr std::array<std::string_view, 26> kLetters = {
      "KeyA", "KeyB", "KeyC", "KeyD", "KeyE", "KeyF", "KeyG", "KeyH", "KeyI", "KeyJ", "KeyK", "KeyL", "KeyM",
      "KeyN", "KeyO", "KeyP", "KeyQ", "KeyR", "KeyS", "KeyT", "KeyU", "KeyV", "KeyW", "KeyX", "KeyY", "KeyZ"};
  static constexpr std::array<std::string_view, 10> kDigits = {"Digit0", "Digit1", "Digit2", "Digit3", "Digit4",
                                                               "Digit5", "Digit6", "Digit7", "Digit8", "Digit9"};
  static constexpr std::array<std::string_view, 12> kFunction = {"F1", "F2", "F3", "F4",  "F5",  "F6",
                                                                 "F7", "F8", "F9", "F10", "F11", "F12"};
  // The offset from 'a' is the table index: 'c' gives 2, hence "KeyC". A lone "f" is answered here
  // and never reaches the function-key search.
  if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') return kLetters[name[0] - 'a'];
  if (name.size() == 1 && name[0] >= '0' && name[0] <= '9') return kDigits[name[0] - '0'];
  // Whole names are compared, so "f1" cannot match "F10". "f13" matches none here, falls through
  // to the named keys and ends as nullopt.
  if (name.size() >= 2 && name[0] == 'f') {
    for (std::size_t i = 0; i < kFunction.size(); ++i)
      if (unicode::to_lower(kFunction[i]) == name) return kFunction[i];
  }
  for (auto& [n, code] : kNamed)
    if (n == name) return code;
  return std::nullopt;
}

std::optional<ModifierCombo> parse_modifier_combo(std::string_view text) {
  ModifierCombo combo;
  // An empty piece is no modifier, so "ctrl+" and an empty text are both refused here.
  for (auto& piece : split_pieces(text))
    if (!apply_modifier(piece, combo)) return std::nullopt;
  // Counts flags, not words: "ctrl+control" adds up to 1 and is refused, while "ctrl+alt" adds up
  // to 2 and passes.
  int flags = combo.ctrl + combo.alt + combo.shift + combo.win;
  if (flags < 2) return std::nullopt;
  return combo;
}

Result<ParsedHotkey> parse_hotkey(std::string_view text) {
  // Has to come first: in "ctrl+alt" the last piece is no key name, so the key path below would
  // reject it.
  if (auto combo = parse_modifier_combo(text)) return ParsedHotkey(*combo);
  auto invalid = [&] { return fail(fmt::format("Invalid hotkey: {}", text)); };
  auto pieces = split_pieces(text);
  Shortcut shortcut;
  // Covers all pieces but the last. For "ctrl+shift+a" it sets two modifiers and leaves "a" for
  // the key lookup; for "f5" it does not run, so a key without modifiers is accepted.
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i)
    if (!apply_modifier(pieces[i], shortcut.modifiers)) return invalid();
  auto code = key_code_for_name(pieces.back());
  if (!code) return invalid();
  shortcut.code = std::string(*code);
  return ParsedHotkey(std::move(shortcut));
}

Status HotkeyRegistrar::register_hotkey(std::string_view text) {
  // Parsed before anything is released: a typo leaves the old hotkey working.
  auto parsed = parse_hotkey(text);
  if (!parsed) return fail(parsed.error());

  // Held from clearing to registering, so two concurrent calls cannot leave one hotkey in each
  // facility.
  std::lock_guard lock(mu_);
  clear_locked();
  if (auto* combo = std::get_if<ModifierCombo>(&*parsed)) {
    // The old hotkey is already gone at this point, so an error here leaves no hotkey active.
    if (auto started = watcher_.start(*combo); !started) return started;
    log::info(kTarget, "hotkey '{}' handled by the modifier watcher", text);
    return {};
  }
  return shortcuts_.register_shortcut(std::get<Shortcut>(*parsed));
}

void HotkeyRegistrar::pause_hotkey() {
  std::lock_guard lock(mu_);
  clear_locked();
}

// The caller holds mu_. Both sides are cleared without asking which was in use. Stopping the
// watcher joins its thread, so this must not be reached from a watcher callback.
void HotkeyRegistrar::clear_locked() {
  watcher_.stop();
  shortcuts_.unregister_all();
}

nlohmann::json get_hotkey_conflict(const HotkeyConflict& conflict) {
  auto text = conflict.get();
  if (!text) return nullptr;
  return *text;
}

}  // namespace quor::pipeline
