/*
 * Turns the saved window geometry into JSON and back, rejecting an array of the wrong length
 * before any field is read.
 */
#include "app/window_state.h"

namespace quor::app {

json::Value WindowState::to_value() const {
  return json::Value{{"x", x}, {"y", y}, {"width", width}, {"height", height}};
}

void WindowState::read_fields(json::RecordReader& r, WindowState& out) {
  r.required("x", out.x).required("y", out.y).required("width", out.width).required("height", out.height);
}

Result<WindowState> WindowState::from_value(const json::Value& value, const json::Duplicates* duplicates) {
  // For example, [1, 2, 3] gives "invalid length 3, expected struct WindowState with 4 elements".
  if (value.is_array() && value.size() != kFields.size()) {
    return fail(
        fmt::format("invalid length {}, expected struct {} with {} elements", value.size(), kName, kFields.size()));
  }
  return json::read_record<WindowState>(value, duplicates);
}

}  // namespace quor::app
