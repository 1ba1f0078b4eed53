import { defineStore } from 'pinia'
import { invokeCommand } from '../bridge/invokeCommand'
import { errorText, noticeError } from '../notices'
import { useSettingsStore } from './settings'

/** One DNS server of the list, as "get_records" replies it. */
export interface DnsRecord {
  name: string
  IP: string
  delay: string
}

export interface RecordList {
  list: DnsRecord[]
}

/** Session-storage flag: a list has been loaded in this document. */
export const LOADED_FLAG = 'Ini'

function clearSessionStorage(): void {
  sessionStorage.clear()
}

/** Drops the flag with the document: a reload loads the list again. Registering twice is a no-op. */
export function clearSessionOnUnload(): void {
  window.addEventListener('unload', clearSessionStorage)
}

export const MEASURING_TEXT = '测量中...'
export const TIMEOUT_TEXT = '请求超时'

export const useSpeedStore = defineStore('speed', {
  state: () => ({
    data: null as RecordList | null,
    teststatus: 0,
    buttonText: '开始测量 ! ! !',
  }),
  actions: {
    async iniData(): Promise<void> {
      if (sessionStorage.getItem(LOADED_FLAG) !== null) return
      const path = useSettingsStore().filePath
      try {
        this.data = (await invokeCommand('get_records', { params: { path } })) as RecordList
        sessionStorage.setItem(LOADED_FLAG, '1')
      } catch (error) {
        noticeError('初始化出错：' + errorText(error))
      }
    },

    async startTest(): Promise<void> {
      this.teststatus = 1
      this.buttonText = '正在测速中...'
      // The re-sort moves rows while the run goes on; the run keeps the order it started with.
      const rows = this.data ? [...this.data.list] : []
      for (const row of rows) {
        row.delay = MEASURING_TEXT
        try {
          row.delay = `${String(await invokeCommand('pings', { address: row.IP }))} ms`
        } catch {
          row.delay = TIMEOUT_TEXT
        }
      }
      this.teststatus = 0
      this.buttonText = '开始测量'
    },
  },
})
