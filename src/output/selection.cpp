#include "output/selection.h"

#include "core/log.h"
#include "core/unicode.h"

namespace quor::output {

namespace {
constexpr const char* kTarget = "quor_varnu::output";
constexpr std::chrono::milliseconds kAfterCopy{100};
}  // namespace

std::optional<std::string> capture_selected_text(OutputDeps deps, bool terminal) {
  std::optional<std::string> backup;
  if (auto r = deps.clipboard.get_text()) backup = std::move(*r);

  if (auto synth = deps.keyboard.create()) {
    KeyboardSynth& kb = **synth;
    if (kb.key(Key::control(), Direction::Press)) {
      // In a terminal a bare Ctrl+C would interrupt the running program, so
      // without Shift held nothing is clicked.
      bool chord_ready = !terminal || kb.key(Key::shift(), Direction::Press).has_value();
      if (chord_ready) {
        (void)kb.key(Key::character('c'), Direction::Click);
        if (terminal) (void)kb.key(Key::shift(), Direction::Release);
      }
      (void)kb.key(Key::control(), Direction::Release);
    }
    // Destroying the synthesiser releases whatever it still holds.
  }
  deps.sleeper.sleep_for(kAfterCopy);

  std::optional<std::string> selected;
  if (auto r = deps.clipboard.get_text()) selected = std::move(*r);
  // The user's own clipboard text is lost when the restore fails: say so.
  if (backup) {
    if (auto restored = deps.clipboard.set_text(*backup); !restored)
      log::warn(kTarget, "Could not restore the clipboard after selected text capture: {}", restored.error().chain());
  }

  log::info(kTarget, "Selected text capture: backup_len={}, selected_len={}", backup ? backup->size() : 0,
            selected ? selected->size() : 0);

  if (!selected || unicode::is_blank(*selected)) return std::nullopt;
  if (backup && *backup == *selected) {
    log::debug(kTarget, "Selected text equals clipboard backup — Cmd+C had no effect, ignoring");
    return std::nullopt;
  }
  return selected;
}

}  // namespace quor::output
