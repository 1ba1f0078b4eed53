import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { noticeError } from '../notices'
import { useSettingsStore } from '../stores/settings'
import SettingsPage from './SettingsPage.vue'

vi.mock('../notices', async (original) => ({ ...(await original()), noticeError: vi.fn() }))

type Reply = (value: unknown) => void

// Plays the shell's part: takes the posted request and answers it through the named reply function.
function shellAnswers(kind: 'callback' | 'error', value: unknown): Record<string, unknown>[] {
  const posted: Record<string, unknown>[] = []
  window.__quorvanePost = (message) => {
    const request = message as Record<string, unknown>
    posted.push(request)
    const reply = (window as unknown as Record<string, Reply>)[`_${request[kind]}`]
    queueMicrotask(() => reply(value))
  }
  return posted
}

async function chooseFile() {
  const pinia = createPinia()
  setActivePinia(pinia)
  const settings = useSettingsStore()
  const page = mount(SettingsPage, { global: { plugins: [pinia] } })
  const button = page.findAll('button').find((b) => b.text() === '选择文件')!
  await button.trigger('click')
  await flushPromises()
  return settings
}

describe('SettingsPage "选择文件"', () => {
  beforeEach(() => vi.clearAllMocks())
  afterEach(() => {
    delete window.__quorvanePost
  })

  it('asks the shell\'s Dialog module and writes the chosen path', async () => {
    const posted = shellAnswers('callback', '/home/me/DnsList.min.json')
    const settings = await chooseFile()
    expect(posted).toHaveLength(1)
    const { callback, error, ...request } = posted[0]
    expect([typeof callback, typeof error]).toEqual(['number', 'number'])
    expect(request).toEqual({ cmd: 'module', __module: 'Dialog', message: { cmd: 'openDialog', options: {} } })
    expect(settings.filePath).toBe('/home/me/DnsList.min.json')
  })

  it('writes null when the dialog is cancelled', async () => {
    shellAnswers('callback', null)
    expect((await chooseFile()).filePath).toBeNull()
  })

  it('keeps the path and shows the error when the request fails', async () => {
    shellAnswers('error', '`Dialog.openDialog` is not on the allow-list of this application')
    expect((await chooseFile()).filePath).toBe('./DnsList.json')
    expect(noticeError).toHaveBeenCalledWith(
      '文件选择出错`Dialog.openDialog` is not on the allow-list of this application',
    )
  })
})
