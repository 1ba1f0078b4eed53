import { defineStore } from 'pinia'

export interface ThemeOverrides {
  Layout: { siderColor: string }
  common: { bodyColor: string }
  Card: { color: string }
}

/** null is the light theme; any object is the dark theme (the library's own object, or its restored copy). */
export type ThemeValue = { name: string } | null

export interface SettingsState {
  filePath: string | null
  firstwarn: boolean
  zoom: number
  theme: ThemeValue
  filternum: number | null
  backgroundimg: string
  DarkthemeOverrides: ThemeOverrides
  LightthemeOverrides: ThemeOverrides
}

function overrides(colour: string): ThemeOverrides {
  return { Layout: { siderColor: colour }, common: { bodyColor: colour }, Card: { color: colour } }
}

export function defaultSettings(): SettingsState {
  return {
    filePath: './DnsList.json',
    firstwarn: false,
    zoom: 1,
    theme: null,
    filternum: 0,
    backgroundimg: '',
    DarkthemeOverrides: overrides('rgb(24,24,28)'),
    LightthemeOverrides: overrides('#fff'),
  }
}

export function isDarkTheme(theme: ThemeValue): boolean {
  return theme !== null && typeof theme === 'object' && theme.name === 'dark'
}

// Only the theme's name is ever read back, so the dark theme is saved as {"name":"dark"} rather than as the
// library's whole theme description (some two hundred component themes, rewritten at every keystroke).
function serializeSettings(state: SettingsState): string {
  const theme = state.theme === null ? null : { name: state.theme.name }
  return JSON.stringify({ ...state, theme })
}

export const useSettingsStore = defineStore('settings', {
  state: defaultSettings,
  persist: {
    serializer: { serialize: serializeSettings as (value: unknown) => string, deserialize: JSON.parse },
  },
})
