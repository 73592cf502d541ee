// The place of a figure not known yet: a muted bar about the size of the
// figure, so that the layout does not move when it arrives, and never a
// number.
export function Pending({ width }: { width: string }) {
  return (
    <span
      aria-hidden="true"
      data-pending=""
      className="inline-block h-[0.8em] max-w-full rounded-[6px] bg-bg-3 align-baseline"
      style={{ width }}
    />
  );
}
