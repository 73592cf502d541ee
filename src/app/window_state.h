#pragma once
// The saved geometry of the main window, entry "window_state" of
// "settings.json": the outer frame's top-left corner and the inner area's
// size, in physical pixels. Plain value; any thread.

#include <array>
#include <cstdint>
#include <string_view>

#include "core/error.h"
#include "core/json_record.h"

namespace quor::app {

// Geometry bounds for saving and restoring: at least the main window's
// minimum inner size, and a corner not far off the left or top edge (a
// minimised window reports about -32000).
inline constexpr std::uint32_t kMinWidth = 720;
inline constexpr std::uint32_t kMinHeight = 480;
inline constexpr std::int32_t kMinCoordinate = -999;

struct WindowState {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  static constexpr std::string_view kName = "WindowState";
  static constexpr std::array<std::string_view, 4> kFields = {"x", "y", "width", "height"};

  // {"x": .., "y": .., "width": .., "height": ..}
  [[nodiscard]] json::Value to_value() const;
  // The object form (each key exactly once, other keys ignored) or an array
  // of exactly four integers in field order; anything else is an error.
  [[nodiscard]] static Result<WindowState> from_value(const json::Value& value,
                                                      const json::Duplicates* duplicates = nullptr);
  static void read_fields(json::RecordReader& r, WindowState& out);

  [[nodiscard]] bool within_bounds() const {
    return width >= kMinWidth && height >= kMinHeight && x >= kMinCoordinate && y >= kMinCoordinate;
  }

  friend bool operator==(const WindowState&, const WindowState&) = default;
};

}  // namespace quor::app
