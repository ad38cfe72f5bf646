// The page's clock: wall time, a millisecond clock that never runs backwards,
// ISO 8601 time stamps and duration texts.

// Milliseconds as text: the magnitude picks the unit, the sign stays.
export function formatDuration(ms) {
  if (typeof ms !== 'number' || !Number.isFinite(ms)) return String(ms);
  const size = Math.abs(ms);
  if (size < 1) return `${ms.toFixed(3)} ms`;
  if (size < 1000) return `${ms.toFixed(1)} ms`;
  if (size < 60000) return `${(ms / 1000).toFixed(3)} s`;
  if (size < 3600000) return `${(ms / 60000).toFixed(2)} min`;
  return `${(ms / 3600000).toFixed(2)} h`;
}

// `now` reads the wall clock (milliseconds since the epoch); a page lockdown
// may pass a coarser one.
export function createClock(now = () => Date.now()) {
  let last = -Infinity;
  const monotonic = () => {
    last = Math.max(last, now());
    return last;
  };
  return {
    now,
    monotonic,
    since: (start) => Math.max(0, monotonic() - start),
    iso: () => new Date(now()).toISOString(),
    format: formatDuration,
  };
}

export const clockModule = {
  name: 'clock',
  version: '1.0.0',
  type: 'fw.io.timing',
  factory: () => createClock(),
};
