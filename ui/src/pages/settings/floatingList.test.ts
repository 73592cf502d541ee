import { describe, expect, it } from 'vitest';

import { placeList, type Placement } from './floatingList';

// A field 38 px high and 300 px wide at the left 200, in a window 480 px high.
const field = (top: number) => ({ left: 200, width: 300, top, bottom: top + 38 });

describe('where an open list goes', () => {
  it.each<[string, number, number, Placement]>([
    ['under the field when the list fits there', 100, 150, { left: 200, width: 300, top: 142, maxHeight: 330 }],
    [
      'under the field, cut to the room, when there is more room there than above',
      180,
      400,
      { left: 200, width: 300, top: 222, maxHeight: 250 },
    ],
    [
      'above the field when the list does not fit under it and there is more room above',
      360,
      150,
      { left: 200, width: 300, bottom: 124, maxHeight: 348 },
    ],
    ['above, cut to the room there', 400, 500, { left: 200, width: 300, bottom: 84, maxHeight: 388 }],
  ])('%s', (_case, top, wanted, placement) => {
    expect(placeList(field(top), wanted, 480)).toEqual(placement);
  });
});
