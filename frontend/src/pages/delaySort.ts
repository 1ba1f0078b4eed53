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

// A sort reads each row's key at every comparison, and a list's texts repeat (a run writes few
// distinct ones): within one sort, each text is parsed once.
function keyMemo(): (delay: string) => number {
  const keys = new Map<string, number>()
  return (delay) => {
    let key = keys.get(delay)
    if (key === undefined) {
      key = delayKey(delay)
      keys.set(delay, key)
    }
    return key
  }
}

/** Sorts rows in place by ascending delay key, equal keys in their order; tells whether rows moved. */
function sortInPlace(rows: Pick<DnsRecord, 'delay'>[], keyOf = keyMemo()): boolean {
  // Usually the list is in order already: one pass, and nothing is written.
  let previous = -Infinity
  const inOrder = rows.every((row) => {
    const key = keyOf(row.delay)
    const ordered = key >= previous
    previous = key
    return ordered
  })
  if (inOrder) return false
  // Compare instead of subtracting: two infinite keys would give NaN.
  rows.sort((a, b) => {
    const ka = keyOf(a.delay)
    const kb = keyOf(b.delay)
    return ka < kb ? -1 : ka > kb ? 1 : 0
  })
  return true
}

/** Sorts rows in place by ascending delay key; rows with equal keys keep their order. */
export function sortByDelay<Row extends Pick<DnsRecord, 'delay'>>(rows: Row[]): Row[] {
  sortInPlace(rows)
  return rows
}

/** The key order of two places: by key, then by place (which a stable sort keeps for equal keys). */
function before(keyA: number, placeA: number, keyB: number, placeB: number): boolean {
  return keyA < keyB || (keyA === keyB && placeA < placeB)
}

/**
 * Keeps one list sorted across its changes. It remembers each place's text and key from the last
 * sort, so a pass after a result looks up only the texts that changed, and moves the rows that
 * carry them to where a stable sort puts them: among the others, which are still in order, and
 * within the stretch of places between the old and new places, which alone is rewritten.
 * `forget` drops what it remembers, for a list that was replaced or reordered by others.
 */
export function createListSorter(): { sort: (rows: DnsRecord[]) => boolean; forget: () => void } {
  let texts: string[] = []
  let keys = new Float64Array(0)
  let isChanged = new Uint8Array(0)

  function sort(rows: DnsRecord[]): boolean {
    const count = rows.length
    if (texts.length !== count) {
      const keyOf = keyMemo()
      const moved = sortInPlace(rows, keyOf)
      texts = rows.map((row) => row.delay)
      keys = Float64Array.from(texts, (text) => keyOf(text))
      isChanged = new Uint8Array(count)
      return moved
    }
    const changed: number[] = []
    for (let place = 0; place < count; place++) {
      const text = rows[place].delay
      if (text !== texts[place]) {
        texts[place] = text
        keys[place] = delayKey(text)
        changed.push(place)
      }
    }
    if (changed.length === 0) return false
    changed.sort((a, b) => (before(keys[a], a, keys[b], b) ? -1 : 1))
    for (const place of changed) isChanged[place] = 1
    try {
      return merge(rows, changed)
    } finally {
      for (const place of changed) isChanged[place] = 0
    }
  }

  /** How many unchanged places come before the given key and place (they are in order). */
  function unchangedBefore(key: number, of: number, changed: readonly number[]): number {
    let low = 0 // every unchanged place below low comes before
    let high = keys.length // no unchanged place from high on does
    while (low < high) {
      const middle = (low + high) >>> 1
      let probe = middle
      while (probe < high && isChanged[probe]) probe++
      if (probe === high) high = middle
      else if (before(keys[probe], probe, key, of)) low = probe + 1
      else high = probe
    }
    return low - changed.filter((place) => place < low).length
  }

  /** Moves the changed places (in key order) among the others; tells whether any row moved. */
  function merge(rows: DnsRecord[], changed: readonly number[]): boolean {
    let first = rows.length
    let last = -1
    changed.forEach((place, rank) => {
      const target = unchangedBefore(keys[place], place, changed) + rank
      first = Math.min(first, place, target)
      last = Math.max(last, place, target)
    })
    const mergedRows: DnsRecord[] = []
    const mergedTexts: string[] = []
    const mergedKeys: number[] = []
    let unchanged = first
    let next = 0
    let moved = false
    for (let place = first; place <= last; place++) {
      while (isChanged[unchanged]) unchanged++
      const takeChanged =
        next < changed.length && (unchanged > last || before(keys[changed[next]], changed[next], keys[unchanged], unchanged))
      const from = takeChanged ? changed[next++] : unchanged++
      if (from !== place) moved = true
      mergedRows.push(rows[from])
      mergedTexts.push(texts[from])
      mergedKeys.push(keys[from])
    }
    for (let offset = 0; offset < mergedRows.length; offset++) {
      rows[first + offset] = mergedRows[offset]
      texts[first + offset] = mergedTexts[offset]
      keys[first + offset] = mergedKeys[offset]
    }
    return moved
  }

  return {
    sort,
    forget: () => {
      texts = []
    },
  }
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
  const sorter = createListSorter()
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
        sorter.forget()
        listFollower()
        delayFollower()
      }
      if (store.data && sorter.sort(toRaw(store.data.list))) moves.value++
    },
    { flush: 'pre' },
  )
  return moves
}
