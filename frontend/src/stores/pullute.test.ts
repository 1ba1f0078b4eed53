import { beforeEach, describe, expect, it } from 'vitest'
import { createApp, nextTick } from 'vue'
import { createPinia, setActivePinia } from 'pinia'
import { createPersistedState } from 'pinia-plugin-persistedstate'
import { HISTORY_LABEL, isGroup, usePulluteStore, type DomainGroup } from './pullute'

function freshStore() {
  const pinia = createPinia()
  pinia.use(createPersistedState())
  createApp({}).use(pinia); // plug-ins take effect once the container is installed
  setActivePinia(pinia)
  return usePulluteStore()
}

const history = (store: ReturnType<typeof usePulluteStore>) =>
  (store.options.find((entry) => entry.label === HISTORY_LABEL) as DomainGroup).children.map((c) => c.value)

describe('pullute store', () => {
  beforeEach(() => localStorage.clear())

  it('starts with the presets and an empty history, and writes nothing until a change', () => {
    const store = freshStore()
    expect(store.options.map((entry) => entry.label)).toEqual([
      '蓝奏云', '推特', '谷歌', 'Gmail', 'FaceBook', 'Instagram', 'Netflix', HISTORY_LABEL,
    ])
    expect((store.options[0] as DomainGroup).children).toHaveLength(4)
    expect(localStorage.getItem('pullute')).toBeNull()
  })

  it('remembers only domains that no entry offers, compared exactly', () => {
    const store = freshStore()
    const google = store.options.find((entry) => entry.label === '谷歌')!.value!
    const lanzou = (store.options[0] as DomainGroup).children[0].value
    for (const domain of [google, lanzou, 'example.org', 'example.org', 'Example.org', ' example.org ', google.toUpperCase()]) {
      store.addHistoryInput(domain)
    }
    expect(history(store)).toEqual(['example.org', 'Example.org', ' example.org ', google.toUpperCase()])
  })

  it('saves a new entry once per update and the reset at once', async () => {
    const store = freshStore()
    store.addHistoryInput('a.example')
    expect(localStorage.getItem('pullute')).toBeNull()
    await nextTick()
    const saved = JSON.parse(localStorage.getItem('pullute')!)
    expect(Object.keys(saved)).toEqual(['options'])
    expect(saved.options[7]).toEqual({ type: 'group', label: HISTORY_LABEL, value: HISTORY_LABEL, children: [{ label: 'a.example', value: 'a.example' }] })
    expect(Object.keys(saved.options[0])).toEqual(['type', 'label', 'key', 'children'])

    store.$reset()
    expect(JSON.parse(localStorage.getItem('pullute')!).options[7].children).toEqual([])
  })

  it('restores a stored list whole, with extra keys, and finds its history group by label', async () => {
    localStorage.setItem('pullute', JSON.stringify({
      options: [
        { label: 'only', value: 'only.example' },
        { type: 'group', label: HISTORY_LABEL, key: 'h', children: [{ label: 'old', value: 'old' }] },
      ],
      extra: 1,
    }))
    const store = freshStore()
    store.addHistoryInput('new')
    expect(store.options.filter(isGroup).map((group) => group.key)).toEqual(['h'])
    expect(history(store)).toEqual(['old', 'new'])
    await nextTick()
    expect(Object.keys(JSON.parse(localStorage.getItem('pullute')!))).toEqual(['options', 'extra'])
  })

  it('goes on with the presets when the stored text is no JSON', () => {
    localStorage.setItem('pullute', '{not json')
    expect(freshStore().options).toHaveLength(8)
  })
})
