import { afterEach, describe, expect, it, vi } from 'vitest'
import { invokeCommand } from './invokeCommand'

interface Posted {
  cmd: string
  callback: number
  error: number
  [key: string]: unknown
}

type Reply = (value: unknown) => void

function replyFunction(id: number): Reply | undefined {
  return (window as unknown as Record<string, Reply | undefined>)[`_${id}`]
}

function capturePosts(): Posted[] {
  const posted: Posted[] = []
  window.__quorvanePost = (message) => posted.push(message as Posted)
  return posted
}

afterEach(() => {
  delete window.__quorvanePost
})

describe('invokeCommand', () => {
  it('posts the command, both ids and the arguments; the reply functions are fixed but deletable', () => {
    const posted = capturePosts()
    void invokeCommand('pings', { address: '127.0.0.1' })
    const [request] = posted
    expect(Object.keys(request)).toEqual(['cmd', 'callback', 'error', 'address'])
    expect(request).toMatchObject({ cmd: 'pings', address: '127.0.0.1' })
    for (const id of [request.callback, request.error]) {
      expect(Number.isInteger(id) && id >= 0 && id <= 0xffffffff).toBe(true)
      const descriptor = Object.getOwnPropertyDescriptor(window, `_${id}`)!
      expect(descriptor).toMatchObject({ writable: false, configurable: true })
    }
    expect(request.callback).not.toBe(request.error)
  })

  it.each([
    ['success', 'callback', 'resolves'],
    ['failure', 'error', 'rejects'],
  ] as const)('a %s reply settles the call and removes both functions', async (_kind, idKey, outcome) => {
    const posted = capturePosts()
    const call = invokeCommand('get_records', { params: { path: './DnsList.json' } })
    const { callback, error } = posted[0]
    replyFunction(posted[0][idKey])!('the value')
    await expect(call)[outcome].toBe('the value')
    expect(replyFunction(callback)).toBeUndefined()
    expect(replyFunction(error)).toBeUndefined()
  })

  it.each([
    ['in order', [7, 9], [7, 9]],
    ['again when both draws are equal', [7, 7, 9], [7, 9]],
    ['again when an id is taken by a pending call', [5, 7, 9], [7, 9]],
  ])('draws the ids from the cryptographic random source, %s', (_case, draws, [callback, error]) => {
    Object.defineProperty(window, '_5', { value: () => undefined, configurable: true })
    const posted = capturePosts()
    const spy = vi.spyOn(crypto, 'getRandomValues').mockImplementation((array) => {
      ;(array as Uint32Array)[0] = draws.shift()!
      return array
    })
    void invokeCommand('check_dns_pollution', { domain: null })
    spy.mockRestore()
    Reflect.deleteProperty(window, '_5')
    expect(posted[0]).toMatchObject({ callback, error, domain: null })
    replyFunction(callback)!(null)
  })

  it('rejects, leaving nothing behind, when the shell bridge is missing', async () => {
    const before = Object.getOwnPropertyNames(window).filter((k) => /^_\d+$/.test(k)).length
    await expect(invokeCommand('pings')).rejects.toThrow()
    expect(Object.getOwnPropertyNames(window).filter((k) => /^_\d+$/.test(k)).length).toBe(before)
  })
})
