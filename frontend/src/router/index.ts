import { createRouter, createWebHistory, type RouteRecordRaw } from 'vue-router'
import SpeedPage from '../pages/SpeedPage.vue'
import PollutionPage from '../pages/PollutionPage.vue'
import AboutPage from '../pages/AboutPage.vue'
import SettingsPage from '../pages/SettingsPage.vue'

/** Icon names of @vicons/ionicons5 that the menu shows. */
export type MenuIconName = 'SpeedometerSharp' | 'WifiSharp' | 'InformationCircle' | 'SettingsSharp'

declare module 'vue-router' {
  interface RouteMeta {
    label: string
    icon: MenuIconName
  }
}

// The menu lists its entries in this order.
export const appRoutes: RouteRecordRaw[] = [
  { path: '/', name: 'speed', component: SpeedPage, meta: { label: 'Dns测速', icon: 'SpeedometerSharp' } },
  { path: '/pollute', name: 'pollute', component: PollutionPage, meta: { label: 'DNS污染检测', icon: 'WifiSharp' } },
  { path: '/about', name: 'about', component: AboutPage, meta: { label: '关于', icon: 'InformationCircle' } },
  { path: '/settings', name: 'settings', component: SettingsPage, meta: { label: '设置', icon: 'SettingsSharp' } },
]

export function createAppRouter() {
  return createRouter({ history: createWebHistory('/'), routes: appRoutes })
}
