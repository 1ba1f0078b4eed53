import { beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { NSelect, type SelectOption } from 'naive-ui'
import { invokeCommand } from '../bridge/invokeCommand'
import { noticeError } from '../notices'
import { HISTORY_LABEL, usePulluteStore, type DomainGroup } from '../stores/pullute'
import PollutionPage from './PollutionPage.vue'
import { TYPED_ENTRY_VALUE } from './pollutionResult'

vi.mock('../bridge/invokeCommand', () => ({ invokeCommand: vi.fn() }))
vi.mock('../notices', async (original) => ({ ...(await original()), noticeError: vi.fn(), noticeSuccess: vi.fn() }))

const bridge = vi.mocked(invokeCommand)

function mountPage() {
  const pinia = createPinia()
  setActivePinia(pinia)
  return mount(PollutionPage, { global: { plugins: [pinia] } })
}

const tableText = (page: ReturnType<typeof mountPage>) =>
  page.findAll('#check-result tr').map((tr) => tr.findAll('th,td').map((cell) => cell.text()))
const history = () =>
  (usePulluteStore().options.find((entry) => entry.label === HISTORY_LABEL) as DomainGroup).children.map((c) => c.value)

describe('PollutionPage', () => {
  beforeEach(() => vi.clearAllMocks())

  it('sends the chosen domain unchanged, or null, and shows the reply or the error', async () => {
    const page = mountPage()
    expect(tableText(page)).toEqual([['公共DNS解析结果', '本机DNS解析结果'], ['待测试', '待测试'], ['最终测试结果']])

    bridge.mockRejectedValueOnce('invalid args `domain` for command `check_dns_pollution`: invalid type: null, expected a string')
    await page.find('#run-check').trigger('click')
    await flushPromises()
    expect(bridge).toHaveBeenLastCalledWith('check_dns_pollution', { domain: null })
    expect(noticeError).toHaveBeenCalledWith('测试出错：invalid args `domain` for command `check_dns_pollution`: invalid type: null, expected a string')

    page.findComponent(NSelect).vm.$emit('update:value', ' Example.ORG ')
    bridge.mockResolvedValueOnce({ all_system_ips_not_in_public: false, public_response: ['1.2.3.4', '::1'], system_response: ['1.2.3.4'] })
    await page.find('#run-check').trigger('click')
    await flushPromises()
    expect(bridge).toHaveBeenLastCalledWith('check_dns_pollution', { domain: ' Example.ORG ' })
    expect(tableText(page).slice(1)).toEqual([['1.2.3.4', '1.2.3.4'], ['::1', ''], ['最终测试结果', '您的DNS并未遭到污染']])

    bridge.mockRejectedValueOnce('no record found')
    await page.find('#run-check').trigger('click')
    await flushPromises()
    expect(noticeError).toHaveBeenLastCalledWith('测试出错：no record found')
    expect(tableText(page).at(-1)).toEqual(['最终测试结果', '您的DNS并未遭到污染'])
  })

  it('offers typed text until the menu closes, and takes it as the domain', async () => {
    const page = mountPage()
    const select = page.findComponent(NSelect)
    const shown = () => select.props('options') as SelectOption[]
    const keys = () => shown().flatMap((entry) => [entry.key ?? entry.value, ...((entry.children as SelectOption[]) ?? []).map((c) => c.value)])

    select.vm.$emit('search', 'lanzoux.com') // a preset inside a group
    await page.vm.$nextTick()
    expect(shown()[0]).toEqual({ label: 'lanzoux.com', value: TYPED_ENTRY_VALUE })
    expect(new Set(keys()).size).toBe(keys().length) // the menu keys entries by value: no two alike

    select.vm.$emit('update:show', false) // the field lost focus without taking the text
    await page.vm.$nextTick()
    select.vm.$emit('search', 'zzz')
    await page.vm.$nextTick()
    expect(shown().filter((entry) => !('type' in entry)).map((entry) => entry.label)).toEqual(['zzz', '推特', '谷歌', 'Gmail', 'FaceBook', 'Instagram', 'Netflix'])

    select.vm.$emit('update:value', TYPED_ENTRY_VALUE, shown()[0])
    select.vm.$emit('update:show', false)
    await page.vm.$nextTick()
    expect(select.props('value')).toBe('zzz')
    expect(history()).toEqual(['zzz'])
    expect(shown()[0].label).toBe('蓝奏云')
  })

  it('adds a typed domain to the history and clears it without touching the choice', async () => {
    const page = mountPage()
    const select = page.findComponent(NSelect)
    select.vm.$emit('update:value', 'google.com')
    select.vm.$emit('update:value', 'typed.example')
    expect(history()).toEqual(['typed.example'])

    await page.find('#clear-history').trigger('click')
    expect(history()).toEqual([])
    expect(select.props('value')).toBe('typed.example')
  })
})
