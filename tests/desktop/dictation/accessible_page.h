#pragma once
// The page of one of the program's windows as assistive technologies see
// it: the AT-SPI tree that the web view exports, read from outside the
// program the way a screen reader reads it. Tests use it to find a control
// by its role and accessible name (the text a person reads on it), where it
// is on the screen, and whether it is enabled, showing and focused; they
// then act on it with the mouse and keyboard like a person would.
//
// Needs the session's accessibility bus (scripts/desktop-env starts one on
// demand through its session bus).
//
// Thread safety: one thread; every call is a blocking D-Bus round trip.

#include <optional>
#include <string>
#include <vector>

namespace quor::test {

struct PageElement {
  std::string role;                         // AT-SPI role name: "push button", "entry", "password text", "heading", ...
  std::string name;                         // accessible name
  std::string text;                         // the text of an editable field ("" for other elements)
  int x = 0, y = 0, width = 0, height = 0;  // screen pixels
  bool enabled = false;
  bool showing = false;  // inside the visible part of the page
  bool focused = false;

  [[nodiscard]] int centre_x() const { return x + width / 2; }
  [[nodiscard]] int centre_y() const { return y + height / 2; }
};

class AccessiblePage {
 public:
  // The window titled `window_title` of the process `pid`.
  AccessiblePage(int pid, std::string window_title);

  // Every element of the window's page in document order; empty while the
  // program has not exported the window (yet).
  [[nodiscard]] std::vector<PageElement> elements() const;
  // The first element with that role and name.
  [[nodiscard]] std::optional<PageElement> find(const std::string& role, const std::string& name) const;
  // The element that has the keyboard focus.
  [[nodiscard]] std::optional<PageElement> focused() const;
  // The text of every element that has text (paragraphs, headings, fields,
  // ...) in document order, one entry per element.
  [[nodiscard]] std::vector<std::string> texts() const;
  // The tree as text, one element a line (for failure messages).
  [[nodiscard]] std::string describe() const;

 private:
  int pid_;
  std::string window_title_;
};

// The elements of a native (GTK) window titled `window_title` of the process
// `pid`, in tree order: its labels, buttons and the like, with their texts;
// empty while the program has not exported such a window.
[[nodiscard]] std::vector<PageElement> native_window_elements(int pid, const std::string& window_title);

}  // namespace quor::test
