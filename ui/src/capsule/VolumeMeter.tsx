// The slot of the level meter in the recording view. The program draws the
// bars over it (see meter.ts); leaving the recording view hides them.
import { currentWindow } from '../bridge';
import { METER_HEIGHT, METER_WIDTH } from './meter';
import { ProgramSlot } from './ProgramSlot';

export function VolumeMeter() {
  return (
    <ProgramSlot
      width={METER_WIDTH}
      height={METER_HEIGHT}
      place={currentWindow.setLevelMeter}
      what="level meter"
      testId="volume-meter"
    />
  );
}
