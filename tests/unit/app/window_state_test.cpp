/*
 * Checks how a window's position and size pass between JSON and WindowState, and which geometries
 * count as within bounds. Text goes through `read`, which parses it and hands the value to
 * from_value; the tables then compare the resulting state or a part of the error text. The bounds
 * test skips JSON and probes the limits directly on states built in place.
 */
#include "app/window_state.h"

#include <gtest/gtest.h>

namespace quor::app {
namespace {

Result<WindowState> read(std::string_view text) {
  auto doc = json::parse(text);
  if (!doc) return fail(doc.error());
  // The row with `x` given twice relies on the duplicates passed here; from_value also accepts the
  // value alone, as the round-trip test does.
  return WindowState::from_value(doc->value, &doc->duplicates);
}

TEST(WindowStateJson, ReadsObjectAndArrayForms) {
  const WindowState expected{-20, 30, 1024, 768};
  for (std::string_view text :
       {R"({"x":-20,"y":30,"width":1024,"height":768})", R"({"height":768,"extra":[1,{}],"width":1024,"y":30,"x":-20})",
        R"([-20,30,1024,768])"}) {
    auto state = read(text);
    ASSERT_TRUE(state) << text << ": " << state.error().what();
    EXPECT_EQ(*state, expected) << text;
  }
}

TEST(WindowStateJson, RejectsMalformedRecords) {
  struct Case {
    std::string_view text, error;
  };
  const Case cases[] = {
      {R"({"x":1,"y":2,"width":800})", "missing field `height`"},
      {R"({"x":1,"x":1,"y":2,"width":800,"height":600})", "duplicate field `x`"},
      {R"({"x":1.5,"y":2,"width":800,"height":600})", "invalid type"},
      {R"({"x":"1","y":2,"width":800,"height":600})", "invalid type"},
      {R"({"x":2147483648,"y":2,"width":800,"height":600})", "out of range"},
      {R"({"x":1,"y":2,"width":-800,"height":600})", "out of range"},
      {R"({"x":1,"y":2,"width":4294967296,"height":600})", "out of range"},
      {R"([1,2,800])", "invalid length 3"},
      {R"([1,2,800,600,5])", "invalid length 5"},
      {R"("x")", "expected struct WindowState"},
      {R"(null)", "expected struct WindowState"},
  };
  for (const auto& c : cases) {
    auto state = read(c.text);
    ASSERT_FALSE(state) << c.text;
    EXPECT_NE(state.error().what().find(c.error), std::string::npos) << c.text << ": " << state.error().what();
  }
}

TEST(WindowStateJson, WritesTheObjectFormThatReadsBack) {
  // The values sit at the edges of the types: a negative corner, and a width of 4294967295, the
  // largest 32-bit unsigned number, which a signed conversion would spoil.
  const WindowState s{-999, 0, 4294967295u, 480};
  auto v = s.to_value();
  EXPECT_EQ(v, json::Value::parse(R"({"x":-999,"y":0,"width":4294967295,"height":480})"));
  EXPECT_EQ(WindowState::from_value(v), s);
}

TEST(WindowStateBounds, MinimumSizeAndCorner) {
  struct Case {
    WindowState s;
    bool ok;
  };
  // 720 by 480 is accepted and one less in either dimension is refused; likewise -999 passes and
  // -1000 fails on either axis.
  const Case cases[] = {
      {{0, 0, 720, 480}, true},
      {{-999, -999, 900, 700}, true},
      {{0, 0, 719, 700}, false},
      {{0, 0, 900, 479}, false},
      {{-1000, 0, 900, 700}, false},
      {{0, -1000, 900, 700}, false},
      {{-32000, -32000, 900, 700}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.s.within_bounds(), c.ok) << c.s.x << "," << c.s.y << " " << c.s.width << "x" << c.s.height;
  }
}

}  // namespace
}  // namespace quor::app
