import { defineStore } from 'pinia'

export interface DomainOption {
  label: string
  value: string
}

/** A heading with its options; stored lists identify a group by `key` or by `value`. */
export interface DomainGroup {
  type: 'group'
  label: string
  key?: string
  value?: string
  children: DomainOption[]
}

export type OptionEntry = DomainOption | DomainGroup

export const HISTORY_LABEL = '历史输入'

function option(label: string, value: string = label): DomainOption {
  return { label, value }
}

function initialOptions(): OptionEntry[] {
  return [
    {
      type: 'group',
      label: '蓝奏云',
      key: '蓝奏云',
      children: [option('lanzou.com'), option('lanzoui.com'), option('lanzoux.com'), option('lanzouw.com')],
    },
    option('推特', 'twitter.com'),
    option('谷歌', 'google.com'),
    option('Gmail', 'gmail.com'),
    option('FaceBook', 'facebook.com'),
    option('Instagram', 'instagram.com'),
    option('Netflix', 'netflix.com'),
    { type: 'group', label: HISTORY_LABEL, value: HISTORY_LABEL, children: [] },
  ]
}

export function isGroup(entry: OptionEntry): entry is DomainGroup {
  return (entry as DomainGroup).type === 'group'
}

function offersDomain(entry: OptionEntry, domain: string): boolean {
  return isGroup(entry) ? entry.children.some((child) => child.value === domain) : entry.value === domain
}

export const usePulluteStore = defineStore('pullute', {
  state: () => ({ options: initialOptions() }),
  actions: {
    /** Remembers a domain that no entry offers yet, exactly as typed. */
    addHistoryInput(domain: string): void {
      if (this.options.some((entry) => offersDomain(entry, domain))) return
      const history = this.options.find((entry) => entry.label === HISTORY_LABEL)
      if (history && isGroup(history)) history.children.push(option(domain))
    },
  },
  persist: true,
})
