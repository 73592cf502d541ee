#pragma once
// The keyboard-input synthesiser that output and selection capture drive:
// key presses, releases and clicks, and typing of arbitrary Unicode text into
// whatever has the keyboard focus. The X11 implementation lives in
// platform/linux/x11_input/; tests use a recording fake.
//
// Thread safety: a KeyboardFactory may be used from any thread; one
// KeyboardSynth is used by one thread and lives for one operation.

#include <memory>
#include <string>
#include <string_view>

#include "core/error.h"

namespace quor::output {

struct Key {
  enum class Kind { Control, Shift, Alt, Meta, Return, Character };
  Kind kind = Kind::Character;
  char32_t ch = 0;  // the character of a Character key, lower case ('v', 'c')

  static constexpr Key control() { return {Kind::Control, 0}; }
  static constexpr Key shift() { return {Kind::Shift, 0}; }
  static constexpr Key alt() { return {Kind::Alt, 0}; }
  static constexpr Key meta() { return {Kind::Meta, 0}; }  // the Windows logo / Super key
  static constexpr Key enter() { return {Kind::Return, 0}; }
  static constexpr Key character(char32_t c) { return {Kind::Character, c}; }
  friend bool operator==(const Key&, const Key&) = default;
};

enum class Direction { Press, Release, Click };

// "Control", "Shift", "Alt", "Meta", "Return", or the character itself.
std::string key_name(Key key);
std::string_view direction_name(Direction direction);  // "press", "release", "click"

class KeyboardSynth {
 public:
  // Releases every key this instance pressed and has not released.
  virtual ~KeyboardSynth() = default;
  [[nodiscard]] virtual Status key(Key key, Direction direction) = 0;
  // Types `text` (UTF-8) as characters, whatever the keyboard layout.
  [[nodiscard]] virtual Status text(std::string_view text) = 0;
};

class KeyboardFactory {
 public:
  virtual ~KeyboardFactory() = default;
  [[nodiscard]] virtual Result<std::unique_ptr<KeyboardSynth>> create() = 0;
};

}  // namespace quor::output
