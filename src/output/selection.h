#pragma once
// Selected-text capture: the text selected in the focused application,
// obtained by sending the copy chord and reading the clipboard, whose earlier
// text is written back afterwards.

#include <optional>
#include <string>

#include "output/output_method.h"

namespace quor::output {

// The selection, or nullopt when nothing (or only white space) was selected
// or the copy changed nothing. `terminal`: copy with Ctrl+Shift+C instead of
// Ctrl+C, which would interrupt the program running in the terminal.
// A failed restore of the earlier text is logged (WARN); the selection is
// still returned. Blocks the calling thread for at least 100 ms; never from
// the UI thread.
[[nodiscard]] std::optional<std::string> capture_selected_text(OutputDeps deps, bool terminal);

}  // namespace quor::output
