import { describe, expect, it } from 'vitest'
import { UNMEASURED_KEY, delayKey, sortByDelay } from './delaySort'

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
