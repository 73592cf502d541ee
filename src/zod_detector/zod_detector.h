#pragma once
// The application a dictation is aimed at: the one whose window has the
// keyboard focus, named by its executable's file name and sorted into a kind
// that chooses the chat model's context line.
//
// Thread safety: the functions here are pure or forward to a WindowSystem;
// detect_target_zod may run on any thread that the WindowSystem allows.

#include <optional>
#include <string>
#include <string_view>

namespace quor {

enum class ZodDera { Email, Chat, Code, Document, General };

// "Email", "Chat", "Code", "Document", "General".
[[nodiscard]] std::string_view to_string(ZodDera kind);

struct TargetZod {
  std::string zod_name;      // the executable's file name in its own letter case; empty when unknown
  std::string window_title;  // empty when the window has none
  ZodDera zod_dera = ZodDera::General;

  friend bool operator==(const TargetZod&, const TargetZod&) = default;
};

// The kind of an executable's file name: its lower-cased form is tested for
// the keywords of Email, Chat, Code and Document, in this order; the first
// kind with a keyword contained in the name wins, anything else is General.
[[nodiscard]] ZodDera classify_zod(std::string_view zod_name);

// What the window system tells about the window that has the keyboard focus.
// Texts are raw bytes as the system gives them; empty when unknown.
struct ActiveWindowInfo {
  std::string title;
  std::string executable_path;  // full path of the owning process's executable
};

// The desktop's window system, as far as the foreground detection needs it.
// Implementations never throw; each answers what it can read.
class WindowSystem {
 public:
  virtual ~WindowSystem() = default;
  // The focused window, or none when no window has the focus or the window
  // system cannot be reached.
  [[nodiscard]] virtual std::optional<ActiveWindowInfo> active_window() = 0;
};

// The focused application. Never fails: no window gives empty texts and
// General; an unreadable executable gives an empty name (and General) with
// the title still filled. The name is the last component of the executable's
// path; both texts come out as valid UTF-8 (invalid bytes replaced), the
// title limited to 511 UTF-16 code units.
[[nodiscard]] TargetZod detect_target_zod(WindowSystem& windows);

}  // namespace quor
