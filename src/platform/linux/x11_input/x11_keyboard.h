#pragma once
// Keyboard synthesis on X11 through XTest. Text of any script is typed into
// whatever has the focus, whatever the layout: characters the keymap has go
// through their own key and group (libxdo); characters in no layout are put
// on spare keycodes (keycodes that carry no symbol in the user's key map), a
// batch at a time, because every keymap change makes every X client reload
// its keymap.
//
// A receiver reads the key map when it reaches a key event, which a busy one
// does long after the key was sent; so the spare keys keep their symbols
// after typing. A symbol already on a spare key is typed through it again
// with no remap; a new symbol takes an empty spare key, else the one pressed
// longest ago, once a receiver taking 50 ms per key would have read that
// press (typing waits for it when needed). The factory's keymap thread
// ("quor-keymap") empties the spare keys once such a receiver would have read
// every key sent and the output has been quiet for 2 s, and the factory does
// so when it goes (after its last synthesiser): the user's key map is as it
// was whenever the program is idle or has quit. The thread sleeps while no
// spare key is in use.
//
// Thread safety: the factory's create() from any thread; each synthesiser
// owns its own display connection and is used by one thread; synthesisers
// of one factory share its spare keys (under a lock), and may outlive it.

#include <memory>
#include <mutex>

#include "output/keyboard.h"

namespace quor::platform::x11 {

class SpareKeys;

class X11KeyboardFactory final : public output::KeyboardFactory {
 public:
  X11KeyboardFactory();
  // Puts the spare keys back once no synthesiser of this factory is left.
  ~X11KeyboardFactory() override;
  X11KeyboardFactory(const X11KeyboardFactory&) = delete;
  X11KeyboardFactory& operator=(const X11KeyboardFactory&) = delete;

  [[nodiscard]] Result<std::unique_ptr<output::KeyboardSynth>> create() override;

 private:
  std::mutex mu_;
  std::shared_ptr<SpareKeys> spare_;  // opened with the first synthesiser
};

}  // namespace quor::platform::x11
