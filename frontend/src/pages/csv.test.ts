import { describe, expect, it } from 'vitest'
import { csvText } from './csv'

describe('csvText', () => {
  const titles = ['DNS地址', 'DNS名称', 'DNS延迟']

  it('writes the title line alone for a table without rows', () => {
    expect(csvText(titles, [])).toBe('DNS地址,DNS名称,DNS延迟')
  })

  it.each([
    ['plain text', '阿里 DNS', '阿里 DNS'],
    ['a comma', 'Google, Inc', '"Google, Inc"'],
    ['a double quote', 'say "hi"', '"say ""hi"""'],
    ['a line feed', 'two\nlines', '"two\nlines"'],
    ['a carriage return', 'two\rlines', '"two\rlines"'],
    ['a backslash', 'a\\b', 'a\\b'],
    ['nothing', undefined, ''],
  ])('quotes a value holding %s only where needed', (_case, value, written) => {
    expect(csvText(titles, [['1.1.1.1', value, '12 ms']])).toBe(`DNS地址,DNS名称,DNS延迟\n1.1.1.1,${written},12 ms`)
  })

  it('joins rows by single line feeds in the given order, none after the last', () => {
    const text = csvText(titles, [
      ['::1', 'b', '3 ms'],
      ['127.0.0.1', 'a', '请求超时'],
    ])
    expect(text).toBe('DNS地址,DNS名称,DNS延迟\n::1,b,3 ms\n127.0.0.1,a,请求超时')
  })
})
