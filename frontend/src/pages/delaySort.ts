import { effect, shallowRef, toRaw, watch, type Ref } from 'vue'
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

// The list is sorted after every result, so each text is looked up far more often than it is
// parsed; a run writes few distinct texts. Cleared when full, as a list may hold many of its own.
const KEY_CACHE_LIMIT = 100_000
const keyCache = new Map<string, number>()

function cachedKey(delay: string): number {
  let key = keyCache.get(delay)
  if (key === undefined) {
    if (keyCache.size >= KEY_CACHE_LIMIT) keyCache.clear()
    key = delayKey(delay)
    keyCache.set(delay, key)
  }
  return key
}

/** Sorts rows in place by ascending delay key, equal keys in their order; tells whether rows moved. */
function sortInPlace(rows: Pick<DnsRecord, 'delay'>[]): boolean {
  // Usually the list is in order already: one pass, and nothing is written.
  let previous = -Infinity
  const inOrder = rows.every((row) => {
    const key = cachedKey(row.delay)
    const ordered = key >= previous
    previous = key
    return ordered
  })
  if (inOrder) return false
  // Compare instead of subtracting: two infinite keys would give NaN.
  rows.sort((a, b) => {
    const ka = cachedKey(a.delay)
    const kb = cachedKey(b.delay)
    return ka < kb ? -1 : ka > kb ? 1 : 0
  })
  return true
}

/** Sorts rows in place by ascending delay key; rows with equal keys keep their order. */
export function sortByDelay<Row extends Pick<DnsRecord, 'delay'>>(rows: Row[]): Row[] {
  sortInPlace(rows)
  return rows
}

/**
 * Re-sorts the loaded list after every change of the store, once the current script turn is
 * over and before the next redraw. Ends with the calling component (or effect scope).
 *
 * The list is sorted as plain data, so that its moves cost no reactive writes; the returned
 * counter goes up after each sort that moved rows, for whatever draws rows by their position.
 */
export function keepSortedByDelay(store: ReturnType<typeof useSpeedStore>): Readonly<Ref<number>> {
  const moves = shallowRef(0)
  const changes = shallowRef(0)
  let listReplaced = false

  // Each change of the rows reaches these followers at once, without a walk over the whole list
  // (a walk after every result is what a deep watch costs). The list, its rows and their delays
  // are followed anew only when another list or other rows take their place.
  const listFollower = effect(
    () => {
      for (const row of store.data?.list ?? []) void row
    },
    {
      scheduler: () => {
        listReplaced = true
        changes.value++
      },
    },
  )
  const delayFollower = effect(
    () => {
      for (const row of store.data?.list ?? []) void row.delay
      void store.teststatus
      void store.buttonText
    },
    { scheduler: () => changes.value++ },
  )

  watch(
    changes,
    () => {
      if (listReplaced) {
        listReplaced = false
        listFollower()
        delayFollower()
      }
      if (store.data && sortInPlace(toRaw(store.data.list))) moves.value++
    },
    { flush: 'pre' },
  )
  return moves
}
