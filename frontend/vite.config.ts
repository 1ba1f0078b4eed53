import { defineConfig } from 'vitest/config'
import vue from '@vitejs/plugin-vue'

export default defineConfig({
  plugins: [vue()],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // The shell serves a fixed asset set: one style sheet, and the logo and font as files of their own.
    cssCodeSplit: false,
    assetsInlineLimit: 0,
    // The icon set is one large module by design, loaded on demand.
    chunkSizeWarningLimit: 1200,
  },
  test: {
    environment: 'happy-dom',
    include: ['src/**/*.test.ts'],
  },
})
