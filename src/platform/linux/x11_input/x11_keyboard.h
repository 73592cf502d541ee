#pragma once
// Keyboard synthesis on X11 through XTest. Text of any script is typed into
// whatever has the focus, whatever the layout: characters the keymap has go
// through their own key and group (libxdo), characters in no layout are put
// on spare keycodes for a moment, a batch at a time, because every keymap
// change makes every X client reload its keymap.
//
// Thread safety: the factory from any thread; each synthesiser owns its own
// display connection and is used by one thread.

#include "output/keyboard.h"

namespace quor::platform::x11 {

class X11KeyboardFactory final : public output::KeyboardFactory {
 public:
  [[nodiscard]] Result<std::unique_ptr<output::KeyboardSynth>> create() override;
};

}  // namespace quor::platform::x11
