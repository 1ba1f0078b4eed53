import { beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { invokeCommand } from '../bridge/invokeCommand'
import { noticeError, noticeSuccess } from '../notices'
import { useSettingsStore } from '../stores/settings'
import { useSpeedStore } from '../stores/speed'
import { NDropdown } from 'naive-ui'
import SpeedPage from './SpeedPage.vue'

// The table draws the rows that fit its height, which it learns from a resize observer; this DOM has
// no layout, so every observed element is given one (before the component library takes the observer).
vi.hoisted(() => {
  globalThis.ResizeObserver = class {
    constructor(private readonly report: ResizeObserverCallback) {}
    observe(target: Element): void {
      const entry = { target, contentRect: { width: 800, height: 365 } } as unknown as ResizeObserverEntry
      queueMicrotask(() => this.report([entry], this))
    }
    unobserve(): void {}
    disconnect(): void {}
  }
})

vi.mock('../bridge/invokeCommand', () => ({ invokeCommand: vi.fn() }))
vi.mock('../notices', async (original) => ({ ...(await original()), noticeError: vi.fn(), noticeSuccess: vi.fn() }))

const list = [
  { IP: '<b>127.0.0.1</b>', name: 'plain', delay: '-' },
  { IP: '::1', name: 'with, comma', delay: '7 ms' },
]

async function mountPage(settings: { filePath?: string; firstwarn?: boolean } = {}, rows = list) {
  const pinia = createPinia()
  setActivePinia(pinia)
  Object.assign(useSettingsStore(), settings)
  vi.mocked(invokeCommand).mockResolvedValue({ list: structuredClone(rows) })
  const page = mount(SpeedPage, { global: { plugins: [pinia] }, attachTo: document.body })
  await flushPromises()
  return page
}

describe('SpeedPage', () => {
  beforeEach(() => {
    sessionStorage.clear()
    vi.clearAllMocks()
    document.body.innerHTML = '' // menus teleported by earlier tests

  })

  it.each([
    ['./DnsList.V6.json', false, true],
    ['./DnsList.V6.json', true, false],
    ['/opt/lists/DnsList.V6.json', false, false],
    ['DnsList.V6.json', false, false],
    ['./DnsList.json', false, false],
    ['./DnsList.min.json', false, false],
  ])('for %s with firstwarn %s shows the IPv6 warning: %s', async (filePath, firstwarn, shown) => {
    const page = await mountPage({ filePath, firstwarn })
    expect(page.find('#testlink').exists()).toBe(shown)
    page.unmount()
  })

  it('exports the rows in table order as the CSV download', async () => {
    const created: Blob[] = []
    URL.createObjectURL = vi.fn((blob: Blob) => (created.push(blob), 'blob:csv'))
    const clicked = vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      expect([this.download, this.href]).toEqual(['测速结果.csv', 'blob:csv'])
    })
    const page = await mountPage()
    await page.find('#export-csv').trigger('click')
    expect(clicked).toHaveBeenCalledOnce()
    expect(created[0].type).toBe('text/csv;charset=utf-8')
    const bytes = new Uint8Array(await created[0].arrayBuffer())
    expect(new TextDecoder().decode(bytes)).toBe('DNS地址,DNS名称,DNS延迟\n::1,"with, comma",7 ms\n<b>127.0.0.1</b>,plain,-')
    expect(bytes[0]).not.toBe(0xef) // no byte-order mark
    page.unmount()
  })

  it.each([
    ['succeeds', () => Promise.resolve(), noticeSuccess, '成功复制IP：<b>127.0.0.1</b>'],
    ['fails', () => Promise.reject(new DOMException('denied', 'NotAllowedError')), noticeError, '复制出错：denied'],
  ])('copies the right-clicked address and reports when the clipboard %s', async (_case, writeText, notice, text) => {
    Object.defineProperty(navigator, 'clipboard', { value: { writeText: vi.fn(writeText) }, configurable: true })
    const page = await mountPage()
    const row = page.findAll('tbody tr').find((tr) => tr.text().includes('127.0.0.1'))!
    await row.trigger('contextmenu', { clientX: 40, clientY: 50 })
    // The row moves to the top before the choice; the menu still copies that row.
    useSpeedStore().data!.list.find((r) => r.name === 'plain')!.delay = '1 ms'
    await flushPromises()
    const entry = document.body.querySelector<HTMLElement>('.n-dropdown-option-body')
    expect(entry?.textContent).toBe('复制DNS地址')
    entry!.click()
    await flushPromises()
    expect(navigator.clipboard.writeText).toHaveBeenCalledWith('<b>127.0.0.1</b>')
    expect(notice).toHaveBeenCalledWith(text)
    expect(page.findComponent(NDropdown).props('show')).toBe(false)
    page.unmount()
  })

  it('closes the row menu 100 ms after the pointer leaves it, unless it comes back', async () => {
    const page = await mountPage()
    await page.find('tbody tr').trigger('contextmenu', { clientX: 5, clientY: 5 })
    const shown = () => page.findComponent(NDropdown).props('show')
    const menu = document.body.querySelector<HTMLElement>('.n-dropdown-menu')!
    vi.useFakeTimers()
    try {
      menu.dispatchEvent(new MouseEvent('mouseenter'))
      menu.dispatchEvent(new MouseEvent('mouseleave'))
      vi.advanceTimersByTime(99)
      menu.dispatchEvent(new MouseEvent('mouseenter'))
      vi.advanceTimersByTime(500)
      await page.vm.$nextTick()
      expect(shown()).toBe(true)
      menu.dispatchEvent(new MouseEvent('mouseleave'))
      vi.advanceTimersByTime(100)
      await page.vm.$nextTick()
      expect(shown()).toBe(false)
    } finally {
      vi.useRealTimers()
      page.unmount()
    }
  })

  it('keeps the menu open on a row right-clicked within 100 ms of leaving the menu', async () => {
    const page = await mountPage()
    const [first, second] = page.findAll('tbody tr')
    await first.trigger('contextmenu', { clientX: 5, clientY: 5 })
    const menu = document.body.querySelector<HTMLElement>('.n-dropdown-menu')!
    vi.useFakeTimers()
    try {
      menu.dispatchEvent(new MouseEvent('mouseenter'))
      menu.dispatchEvent(new MouseEvent('mouseleave'))
      vi.advanceTimersByTime(50)
      await second.trigger('contextmenu', { clientX: 7, clientY: 9 })
      vi.advanceTimersByTime(500)
      await page.vm.$nextTick()
      const dropdown = page.findComponent(NDropdown)
      expect([dropdown.props('show'), dropdown.props('x'), dropdown.props('y')]).toEqual([true, 7, 9])
    } finally {
      vi.useRealTimers()
      page.unmount()
    }
  })

  it('draws only the rows in view of a long list, each the row that stands at its place, while a run re-sorts', async () => {
    const servers = Array.from({ length: 300 }, (_, i) => ({ IP: `10.0.${i >> 8}.${i & 255}`, name: `server ${i}`, delay: '-' }))
    const page = await mountPage({}, servers)
    const store = useSpeedStore()
    const drawn = () => page.findAll('tbody tr').map((tr) => tr.findAll('td').map((td) => td.text()))
    const standing = (count: number) => store.data!.list.slice(0, count).map((row) => [row.IP, row.name, row.delay])
    const mismatches: string[] = []
    let probes = 0
    vi.mocked(invokeCommand).mockImplementation(async (_cmd, args = {}) => {
      // While the probe is out: the re-sort and the redraw have run.
      await new Promise((resolve) => setTimeout(resolve))
      const rows = drawn()
      if (rows.length === 0 || rows.length > 30) mismatches.push(`probe ${probes}: ${rows.length} rows drawn`)
      if (JSON.stringify(rows) !== JSON.stringify(standing(rows.length))) mismatches.push(`probe ${probes}: ${JSON.stringify(rows)}`)
      probes++
      const index = Number(String(args.address).split('.')[3])
      if (index % 10 === 0) throw 'Invalid IP address'
      return (index * 7) % 50
    })
    await store.startTest()
    await flushPromises()
    expect(probes).toBe(300)
    expect(mismatches).toEqual([])
    expect(drawn()).toEqual(standing(drawn().length))
    expect(drawn()[0]).toEqual(['10.0.0.43', 'server 43', '1 ms']) // the first of the fastest, as the file has them
    page.unmount()
  })
})
