import { createApp } from 'vue'
import { createPinia } from 'pinia'
import { createPersistedState } from 'pinia-plugin-persistedstate'
import Vue3Toastify from 'vue3-toastify'
import 'vue3-toastify/dist/index.css'
import './assets/global.css'
import App from './App.vue'
import { createAppRouter } from './router'
import { useSettingsStore } from './stores/settings'
import { TOAST_OPTIONS } from './notices'

function setBackground(address: string): void {
  const body = document.body.style
  // Unquoted on purpose: an address that is no valid url() token simply shows no picture.
  body.backgroundImage = `url(${address})`
  body.backgroundRepeat = 'no-repeat'
  body.backgroundSize = 'cover'
  body.backgroundPosition = 'center'
}

export function startApp(): void {
  const app = createApp(App)
  const pinia = createPinia()
  pinia.use(createPersistedState())
  app.use(createAppRouter())
  app.use(pinia)
  app.use(Vue3Toastify, TOAST_OPTIONS)
  app.mount('#app')
  setBackground(useSettingsStore(pinia).backgroundimg)
}

startApp()
