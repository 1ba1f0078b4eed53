import { beforeEach, describe, expect, it, vi } from 'vitest'
import { effectScope, nextTick, toRaw } from 'vue'
import { createPinia, setActivePinia } from 'pinia'
import { invokeCommand } from '../bridge/invokeCommand'
import { noticeError } from '../notices'
import { keepSortedByDelay } from '../pages/delaySort'
import { useSettingsStore } from './settings'
import { useSpeedStore, type DnsRecord } from './speed'

vi.mock('../bridge/invokeCommand', () => ({ invokeCommand: vi.fn() }))
vi.mock('../notices', async (original) => ({ ...(await original()), noticeError: vi.fn(), noticeSuccess: vi.fn() }))

const bridge = vi.mocked(invokeCommand)
const fileRows = (): DnsRecord[] => [
  { IP: 'a', name: 'A', delay: '-' },
  { IP: 'b', name: 'B', delay: '-' },
  { IP: 'c', name: 'C', delay: '25' },
  { IP: 'd', name: 'D', delay: '-' },
]
// Replies of the fake "pings": milliseconds, or an error text.
const pingReplies: Record<string, number | string> = { a: 10, b: 'Invalid IP address', c: 40, d: 0 }

/** A fake back end whose replies arrive a task later, so the re-sort runs while a probe is out. */
function fakeBackEnd(store: ReturnType<typeof useSpeedStore>) {
  const probed: string[] = []
  const seenWhileOut: string[] = []
  const replied: DnsRecord[] = []
  bridge.mockImplementation(async (cmd, args = {}) => {
    await new Promise((resolve) => setTimeout(resolve))
    if (cmd === 'get_records') {
      replied.splice(0, replied.length, ...fileRows())
      return { list: [...replied] }
    }
    const address = String(args.address)
    probed.push(address)
    const row = store.data!.list.find((r) => r.IP === address)!
    seenWhileOut.push(`${row.delay} ${store.teststatus} ${store.buttonText}`)
    const reply = pingReplies[address]
    if (typeof reply === 'string') throw reply
    return reply
  })
  return { probed, seenWhileOut, replied }
}

const order = (store: ReturnType<typeof useSpeedStore>) => store.data?.list.map((r) => `${r.IP}:${r.delay}`)

describe('speed store', () => {
  beforeEach(() => {
    setActivePinia(createPinia())
    sessionStorage.clear()
    vi.clearAllMocks()
  })

  it('probes every row of the run once, in the order it began with, while the list re-sorts', async () => {
    const store = useSpeedStore()
    const backEnd = fakeBackEnd(store)
    effectScope().run(() => keepSortedByDelay(store))

    await store.iniData()
    await nextTick()
    expect(order(store)).toEqual(['c:25', 'a:-', 'b:-', 'd:-'])

    await store.startTest()
    await nextTick()
    expect(backEnd.probed).toEqual(['c', 'a', 'b', 'd'])
    expect(backEnd.seenWhileOut).toEqual(Array(4).fill('测量中... 1 正在测速中...'))
    expect(order(store)).toEqual(['a:10 ms', 'c:40 ms', 'b:请求超时', 'd:0 ms'])
    expect([store.teststatus, store.buttonText]).toEqual([0, '开始测量'])

    backEnd.probed.length = 0
    await store.startTest()
    await nextTick()
    expect(backEnd.probed).toEqual(['a', 'c', 'b', 'd'])
    expect(order(store)).toEqual(['a:10 ms', 'c:40 ms', 'b:请求超时', 'd:0 ms'])
    // The rows are the reply's own objects, moved by the re-sorts and written by the runs.
    const [a, b, c, d] = backEnd.replied
    const raw = store.data!.list.map((row) => toRaw(row))
    expect(raw.every((row, place) => row === [a, c, b, d][place])).toBe(true)
  })

  it('loads the list once per document, with the path of the settings', async () => {
    const store = useSpeedStore()
    fakeBackEnd(store)
    useSettingsStore().filePath = './DnsList.min.json'

    await store.iniData()
    await store.iniData()
    expect(bridge).toHaveBeenCalledTimes(1)
    expect(bridge).toHaveBeenCalledWith('get_records', { params: { path: './DnsList.min.json' } })
    expect(sessionStorage.getItem('Ini')).toBe('1')
    expect(store.data?.list).toHaveLength(4)
  })

  it('reports a failed load and asks again next time', async () => {
    const store = useSpeedStore()
    bridge.mockRejectedValue('No such file or directory (os error 2)')

    await store.iniData()
    await store.iniData()
    expect(bridge).toHaveBeenCalledTimes(2)
    expect(noticeError).toHaveBeenLastCalledWith('初始化出错：No such file or directory (os error 2)')
    expect(sessionStorage.getItem('Ini')).toBeNull()
    expect(store.data).toBeNull()
  })

  it('ends a run without a list at once, sending no probe', async () => {
    const store = useSpeedStore()
    await store.startTest()
    expect(bridge).not.toHaveBeenCalled()
    expect([store.teststatus, store.buttonText]).toEqual([0, '开始测量'])
  })
})
