#pragma once
// Delivery of a dictation's finished text to the focused application: typing
// it with synthesised keystrokes, or placing it on the clipboard and sending
// the paste chord (Ctrl+Shift+V in terminals, Ctrl+V elsewhere).

#include <memory>
#include <string>
#include <string_view>

#include "core/error.h"
#include "output/clipboard.h"
#include "output/keyboard.h"
#include "runtime/clock.h"

namespace quor::output {

enum class OutputMode { Keyboard, Clipboard };

// "Keyboard" or "Clipboard".
std::string_view output_mode_name(OutputMode mode);

// Exactly "keyboard" selects Keyboard; every other value selects Clipboard.
[[nodiscard]] OutputMode output_mode_from_setting(std::string_view output_mode);

// An empty text, or one that begins with Unicode white space, comes back
// unchanged; any other text gets one space in front.
[[nodiscard]] std::string normalize_output_text(std::string_view text);

// What the output methods and selection capture work with.
struct OutputDeps {
  KeyboardFactory& keyboard;
  Clipboard& clipboard;
  runtime::Sleeper& sleeper;
};

// One way of delivering text. Created per dictation and dropped after use.
// Thread safety: output() blocks (it sleeps and waits on the input system):
// call it from a worker thread, never from the UI thread.
class OutputMethod {
 public:
  virtual ~OutputMethod() = default;
  [[nodiscard]] virtual Status output(std::string_view text) = 0;
  [[nodiscard]] virtual bool uses_clipboard() const = 0;
};

class KeyboardOutput final : public OutputMethod {
 public:
  explicit KeyboardOutput(OutputDeps deps) : deps_(deps) {}
  [[nodiscard]] Status output(std::string_view text) override;
  [[nodiscard]] bool uses_clipboard() const override { return false; }

 private:
  OutputDeps deps_;
};

class ClipboardOutput final : public OutputMethod {
 public:
  // `terminal`: the target is a terminal emulator, which pastes on
  // Ctrl+Shift+V.
  ClipboardOutput(OutputDeps deps, bool terminal) : deps_(deps), terminal_(terminal) {}
  [[nodiscard]] Status output(std::string_view text) override;
  [[nodiscard]] bool uses_clipboard() const override { return true; }

 private:
  OutputDeps deps_;
  bool terminal_;
};

[[nodiscard]] std::unique_ptr<OutputMethod> make_output_method(OutputMode mode, OutputDeps deps, bool terminal);

}  // namespace quor::output
