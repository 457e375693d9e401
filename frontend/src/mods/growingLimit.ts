// A long list is put into the page a slice per frame, so showing or widening it never holds
// the page for longer than one slice takes.
import { useEffect, useState } from "react";

/** Rows drawn in the first frame and added in each frame after it. */
export const rowsPerFrame = 20;

/**
 * How many of `total` rows to draw now: one slice at first and again whenever `restart`
 * changes (a new search or filter), one more slice every frame until all are drawn. A reload of
 * the same list keeps what is drawn, so the list does not shrink under the reader.
 */
export function useGrowingLimit(total: number, restart: string, step = rowsPerFrame): number {
  const [limit, setLimit] = useState(step);
  const [startedFor, setStartedFor] = useState(restart);
  if (startedFor !== restart) {
    setStartedFor(restart);
    setLimit(step);
  }
  useEffect(() => {
    if (limit >= total) return;
    const frame = requestAnimationFrame(() => setLimit((drawn) => drawn + step));
    return () => cancelAnimationFrame(frame);
  }, [limit, total, step]);
  return limit;
}
