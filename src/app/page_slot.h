#pragma once
// A box the capsule's page keeps empty for something the program draws over
// it (the level meter, the idle mark): where it is, in the page's CSS
// pixels from the window's top-left corner (the window's logical pixels),
// the opacity of the pill it sits in, and whether it stands still (the
// desktop's reduced motion). Plain data; any thread.

namespace quor::app {

struct PageSlot {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  double opacity = 1;  // of the pill the slot sits in
  bool still = false;  // reduced motion: nothing moves
  bool operator==(const PageSlot&) const = default;
};

}  // namespace quor::app
