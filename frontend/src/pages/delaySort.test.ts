import { describe, expect, it } from 'vitest'
import { effectScope, nextTick } from 'vue'
import { createPinia, setActivePinia } from 'pinia'
import { useSpeedStore, type DnsRecord } from '../stores/speed'
import { UNMEASURED_KEY, createListSorter, delayKey, keepSortedByDelay, sortByDelay } from './delaySort'

describe('delayKey', () => {
  it.each([
    ['12 ms', 12],
    ['12.5 ms', 12.5],
    ['  \t\n7 ms', 7],
    ['.5 ms', 0.5],
    ['25', 25],
    ['1e2 ms', 100],
    ['1.5E-1ms', 0.15],
    ['2e ms', 2],
    ['+3 ms', 3],
    ['-4 ms', -4],
    ['0 ms', UNMEASURED_KEY],
    ['-0 ms', UNMEASURED_KEY],
    ['0.0', UNMEASURED_KEY],
    ['测量中...', UNMEASURED_KEY],
    ['请求超时', UNMEASURED_KEY],
    ['', UNMEASURED_KEY],
    ['ms 12', UNMEASURED_KEY],
    ['. 5', UNMEASURED_KEY],
    ['Infinity ms', UNMEASURED_KEY],
    ['-Infinity', UNMEASURED_KEY],
    ['1e400 ms', Infinity], // a number, beyond the largest double
  ])('%j gives %d', (text, key) => {
    expect(delayKey(text)).toBe(key)
  })
})

describe('sortByDelay', () => {
  const rows = (...delays: string[]) => delays.map((delay, index) => ({ delay, id: index }))

  it('puts measured rows first, fastest first, and keeps the order of equal keys', () => {
    const list = rows('请求超时', '30 ms', '', '0 ms', '5 ms', '测量中...', '30 ms', '12.5 ms', '5.0 ms', 'Infinity', '-1')
    const sorted = sortByDelay(list)
    expect(sorted).toBe(list)
    expect(sorted.map((row) => row.id)).toEqual([10, 4, 8, 7, 1, 6, 0, 2, 3, 5, 9])
  })

  it('leaves a list without numbers in file order', () => {
    const list = rows('a', 'Infinity ms', 'b', '测量中...', '请求超时', '0 ms', 'c')
    expect(sortByDelay(list).map((row) => row.id)).toEqual([0, 1, 2, 3, 4, 5, 6])
  })
})

describe('keepSortedByDelay', () => {
  const row = (IP: string, delay: string): DnsRecord => ({ IP, name: IP, delay })
  const order = (store: ReturnType<typeof useSpeedStore>) => store.data!.list.map((r) => `${r.IP}:${r.delay}`)

  function follow() {
    setActivePinia(createPinia())
    const store = useSpeedStore()
    const scope = effectScope()
    const moves = scope.run(() => keepSortedByDelay(store))!
    return { store, scope, moves }
  }

  it('re-sorts after each change of the list, of its rows and of rows put in their place', async () => {
    const { store, moves } = follow()
    store.data = { list: [row('a', '-'), row('b', '30 ms'), row('c', '-')] }
    await nextTick()
    expect(order(store)).toEqual(['b:30 ms', 'a:-', 'c:-'])
    expect(moves.value).toBe(1)

    store.data.list[2].delay = '10 ms'
    await nextTick()
    expect(order(store)).toEqual(['c:10 ms', 'b:30 ms', 'a:-'])

    store.data.list[1] = row('d', '-') // in place of b
    await nextTick()
    store.data.list[1].delay = '5 ms'
    await nextTick()
    expect(order(store)).toEqual(['d:5 ms', 'c:10 ms', 'a:-'])

    store.data.list.push(row('e', '1 ms'))
    await nextTick()
    expect(order(store)).toEqual(['e:1 ms', 'd:5 ms', 'c:10 ms', 'a:-'])
    store.data.list[0].delay = '请求超时'
    await nextTick()
    expect(order(store)).toEqual(['d:5 ms', 'c:10 ms', 'e:请求超时', 'a:-'])

    store.data = { list: [row('f', '-'), row('g', '-')] }
    await nextTick()
    const movesBefore = moves.value
    expect(order(store)).toEqual(['f:-', 'g:-'])
    store.data.list[1].delay = '2 ms'
    await nextTick()
    expect(order(store)).toEqual(['g:2 ms', 'f:-'])
    expect(moves.value).toBe(movesBefore + 1)
  })

  it('counts only the sorts that moved rows, and stops with its scope', async () => {
    const { store, scope, moves } = follow()
    store.data = { list: [row('a', '5 ms'), row('b', '-')] }
    await nextTick()
    store.teststatus = 1
    store.data.list[1].delay = '测量中...'
    await nextTick()
    expect(moves.value).toBe(0)

    scope.stop()
    store.data.list[1].delay = '1 ms'
    await nextTick()
    expect(order(store)).toEqual(['a:5 ms', 'b:1 ms'])
    expect(moves.value).toBe(0)
  })

  it('reads no other field of any row after a result, so a change costs no walk over the rows', async () => {
    const { store } = follow()
    const reads = { IP: 0, name: 0 }
    const counted = (index: number, delay: string) => {
      const fields = { IP: `10.0.0.${index}`, name: `server ${index}` }
      return {
        delay,
        get IP() { reads.IP++; return fields.IP },
        get name() { reads.name++; return fields.name },
      }
    }
    store.data = { list: Array.from({ length: 1000 }, (_, index) => counted(index, index % 2 ? `${index} ms` : '-')) }
    await nextTick()
    reads.IP = reads.name = 0
    for (const delay of ['测量中...', '3 ms', '请求超时']) {
      store.data.list[500].delay = delay
      await nextTick()
    }
    expect(reads).toEqual({ IP: 0, name: 0 })
    expect(store.data.list[0].delay).toBe('1 ms')
  })
})

describe('createListSorter', () => {
  // A small generator, so a failure can be replayed from its seed.
  function random(seed: number) {
    return (below: number) => {
      seed = (seed * 1103515245 + 12345) % 2147483648
      return seed % below
    }
  }
  const TEXTS = ['-', '', '测量中...', '请求超时', '0 ms', '1 ms', '2 ms', '2 ms ', '7 ms', '30 ms', '1e1', 'x']

  it.each([1, 2, 3, 4, 5, 6, 7, 8])('orders rows as a stable sort of the last order does, over many changes (seed %i)', (seed) => {
    const pick = random(seed)
    const list = Array.from({ length: 1 + pick(60) }, (_, id) => ({ IP: String(id), name: '', delay: TEXTS[pick(TEXTS.length)] }))
    const expected = [...list]
    const sorter = createListSorter()
    for (let step = 0; step < 200; step++) {
      const changes = pick(4) === 0 ? pick(list.length) + 1 : 1 + pick(2)
      for (let i = 0; i < changes; i++) list[pick(list.length)].delay = TEXTS[pick(TEXTS.length)]
      const before = list.map((row) => row.IP).join()
      const moved = sorter.sort(list)
      sortByDelay(expected)
      expect(list.map((row) => row.IP)).toEqual(expected.map((row) => row.IP))
      expect(moved).toBe(before !== list.map((row) => row.IP).join())
    }
  })

  it('sorts a list anew once it has forgotten the last', () => {
    const sorter = createListSorter()
    const list = [{ IP: 'a', name: '', delay: '5 ms' }, { IP: 'b', name: '', delay: '1 ms' }]
    expect(sorter.sort(list)).toBe(true)
    list.reverse() // reordered by others, as a replaced list would be
    sorter.forget()
    expect(sorter.sort(list)).toBe(true)
    expect(list.map((row) => row.IP)).toEqual(['b', 'a'])
  })
})
