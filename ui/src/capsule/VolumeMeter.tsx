// The slot of the level meter in the recording view. The program draws the
// bars over it (see meter.ts); leaving the recording view hides them.
import { useRef } from 'react';

import { currentWindow } from '../bridge';
import { METER_HEIGHT, METER_WIDTH } from './meter';
import { useProgramSlot } from './ProgramSlot';

export function VolumeMeter() {
  const slot = useRef<HTMLSpanElement>(null);
  useProgramSlot(slot, currentWindow.setLevelMeter, 'level meter');
  return (
    <span
      ref={slot}
      className="shrink-0"
      style={{ width: METER_WIDTH, height: METER_HEIGHT }}
      aria-hidden="true"
      data-testid="volume-meter"
    />
  );
}
