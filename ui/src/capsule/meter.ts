// The volume meter's slot. The program draws the seven bars itself, over the
// page, in the slot this page keeps empty for them (see slot.ts): the bars
// change 20 times a second while a recording runs. The levels never come to
// the page.
export const METER_BARS = 7;
// The bars' box in CSS pixels: 2 px bars with 3 px gaps, 16 px tall.
export const METER_BAR_WIDTH = 2;
export const METER_GAP = 3;
export const METER_WIDTH = METER_BARS * METER_BAR_WIDTH + (METER_BARS - 1) * METER_GAP;
export const METER_HEIGHT = 16;
