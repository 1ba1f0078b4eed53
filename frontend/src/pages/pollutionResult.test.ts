import { describe, expect, it } from 'vitest'
import { TYPED_ENTRY_VALUE, addressRows, placeholderResult, selectorOptions, verdictText } from './pollutionResult'

const result = (flag: boolean, publicResponse: string[], systemResponse: string[]) => ({
  all_system_ips_not_in_public: flag,
  public_response: publicResponse,
  system_response: systemResponse,
})

describe('addressRows', () => {
  it.each([
    ['the placeholder', placeholderResult(), [['待测试', '待测试']]],
    ['an empty public list', result(true, [], ['1.1.1.1']), []],
    ['a longer system list', result(false, ['a', 'b'], ['a', 'x', 'y', 'z']), [['a', 'a'], ['b', 'x']]],
    ['a shorter system list', result(true, ['a', 'b', 'c', 'd'], ['x', 'y']), [['a', 'x'], ['b', 'y'], ['c', ''], ['d', '']]],
  ])('gives one row per public address for %s', (_case, checked, expected) => {
    expect(addressRows(checked).map((row) => [row.public, row.system])).toEqual(expected)
  })
})

describe('verdictText', () => {
  it.each([
    [placeholderResult(), null],
    [result(true, [], []), '您的DNS可能遭到了污染'],
    [result(false, ['a'], ['a']), '您的DNS并未遭到污染'],
  ])('reads the flag of %j', (checked, verdict) => {
    expect(verdictText(checked)).toBe(verdict)
  })
})

describe('selectorOptions', () => {
  it('keys a group that carries only value by that value, and leaves the stored entries alone', () => {
    const stored = [
      { type: 'group' as const, label: 'A', key: 'A', children: [] },
      { type: 'group' as const, label: '历史输入', value: '历史输入', children: [] },
      { label: 'x', value: 'x.com' },
    ]
    const shown = selectorOptions(stored)
    expect(shown.map((entry) => ('key' in entry ? entry.key : undefined))).toEqual(['A', '历史输入', undefined])
    expect('key' in stored[1]).toBe(false)
  })

  it.each([
    ['', false],
    ['lanzoux.com', true], // held by a group only
    ['Lanzoux.com', true],
    ['A', false], // a group's label
    ['历史输入', false], // a group's value
    ['x', false],
    ['x.com', false],
    [' x.com', true],
  ])('offers the typed text %j first: %s', (typed, offered) => {
    const stored = [
      { type: 'group' as const, label: 'A', key: 'A', children: [{ label: 'lanzoux.com', value: 'lanzoux.com' }] },
      { type: 'group' as const, label: '历史输入', value: '历史输入', children: [] },
      { label: 'x', value: 'x.com' },
    ]
    const shown = selectorOptions(stored, typed)
    expect(shown.length).toBe(offered ? 4 : 3)
    if (offered) expect(shown[0]).toEqual({ label: typed, value: TYPED_ENTRY_VALUE })
  })
})
