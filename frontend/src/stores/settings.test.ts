import { beforeEach, describe, expect, it } from 'vitest'
import { createApp, nextTick } from 'vue'
import { createPinia, setActivePinia } from 'pinia'
import { createPersistedState } from 'pinia-plugin-persistedstate'
import { darkTheme } from 'naive-ui'
import { defaultSettings, isDarkTheme, useSettingsStore } from './settings'

const KEYS = [
  'filePath',
  'firstwarn',
  'zoom',
  'theme',
  'filternum',
  'backgroundimg',
  'DarkthemeOverrides',
  'LightthemeOverrides',
]

// One page load: a fresh store container whose first use of the store restores from local storage. The
// store library listens for direct changes from the update cycle after a restore on.
async function loadStore() {
  const pinia = createPinia()
  pinia.use(createPersistedState())
  createApp({}).use(pinia) // plug-ins apply once the container is installed
  setActivePinia(pinia)
  const store = useSettingsStore()
  await nextTick()
  return store
}

function saved(): Record<string, unknown> {
  return JSON.parse(localStorage.getItem('settings')!)
}

beforeEach(() => localStorage.clear())

describe('settings store restore', () => {
  it('merges a saved item into the defaults, nested entries included, without saving', async () => {
    const item = JSON.stringify({
      zoom: 1.5,
      filePath: null,
      LightthemeOverrides: { Layout: { siderColor: '#123' }, common: { bodyColor: '#456' } },
    })
    localStorage.setItem('settings', item)
    const store = await loadStore()
    expect(store.zoom).toBe(1.5)
    expect(store.filePath).toBeNull()
    expect(store.LightthemeOverrides).toEqual({
      Layout: { siderColor: '#123' },
      common: { bodyColor: '#456' },
      Card: { color: '#fff' },
    })
    expect(store.DarkthemeOverrides).toEqual(defaultSettings().DarkthemeOverrides)
    expect(localStorage.getItem('settings')).toBe(item)
  })

  it('keeps the defaults and the item when the item is not JSON, and replaces it at the next change', async () => {
    localStorage.setItem('settings', '{not json')
    const store = await loadStore()
    expect(store.$state).toEqual(defaultSettings())
    expect(localStorage.getItem('settings')).toBe('{not json')
    store.filternum = 4
    await nextTick()
    expect(saved()).toMatchObject({ filternum: 4, zoom: 1 })
  })

  it('keeps extra keys, writes them after the eight, and leaves them on reset', async () => {
    localStorage.setItem('settings', JSON.stringify({ extra: 'kept', zoom: 1.2, firstwarn: true }))
    const store = await loadStore()
    store.backgroundimg = 'https://example.org/picture.png'
    await nextTick()
    expect(Object.keys(saved())).toEqual([...KEYS, 'extra'])
    store.$reset()
    expect(saved()).toEqual({ ...defaultSettings(), extra: 'kept' })
  })

  it('restores a saved dark theme as a value the frame treats as dark', async () => {
    const first = await loadStore()
    first.theme = darkTheme
    await nextTick()
    expect(saved().theme).toEqual({ name: 'dark' })
    const restored = await loadStore()
    expect(restored.theme).not.toBe(darkTheme)
    expect(isDarkTheme(restored.theme)).toBe(true)
    expect(isDarkTheme(defaultSettings().theme)).toBe(false)
  })
})

describe('settings store saving', () => {
  it('saves direct writes once per update cycle and a reset at once', async () => {
    const store = await loadStore()
    store.zoom = 1.3
    store.filePath = './DnsList.V6.json'
    expect(localStorage.getItem('settings')).toBeNull()
    await nextTick()
    expect(saved()).toMatchObject({ zoom: 1.3, filePath: './DnsList.V6.json' })
    store.LightthemeOverrides.Card.color = '#000'
    store.theme = darkTheme
    store.$reset()
    expect(saved()).toEqual(defaultSettings())
    expect(store.$state).toEqual(defaultSettings())
  })
})
