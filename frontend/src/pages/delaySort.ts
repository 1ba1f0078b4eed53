import type { DnsRecord, useSpeedStore } from '../stores/speed'

/** Key of rows that hold no measured latency: unprobed, in flight, timed out or 0 ms. */
export const UNMEASURED_KEY = Number.MAX_SAFE_INTEGER

// Sign, digits with an optional fraction (or a point and digits), optional exponent. Unlike
// Number.parseFloat, no "Infinity": that is a word, not a number.
const LEADING_NUMBER = /^[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?/

/** The number that a delay text starts with ("12.5 ms" gives 12.5), or UNMEASURED_KEY. */
export function delayKey(delay: string): number {
  const number = LEADING_NUMBER.exec(delay.trimStart())
  const value = number ? Number(number[0]) : 0
  return value === 0 ? UNMEASURED_KEY : value
}

/** Sorts rows in place by ascending delay key; rows with equal keys keep their order. */
export function sortByDelay<Row extends Pick<DnsRecord, 'delay'>>(rows: Row[]): Row[] {
  // Compare instead of subtracting: two infinite keys would give NaN.
  return rows.sort((a, b) => {
    const ka = delayKey(a.delay)
    const kb = delayKey(b.delay)
    return ka < kb ? -1 : ka > kb ? 1 : 0
  })
}

/**
 * Re-sorts the loaded list after every change of the store, once the current script turn is
 * over and before the next redraw. Ends with the calling component (or effect scope).
 */
export function keepSortedByDelay(store: ReturnType<typeof useSpeedStore>): () => void {
  return store.$subscribe(() => {
    if (store.data) sortByDelay(store.data.list)
  })
}
