import { fileURLToPath } from 'node:url'
import { defineConfig } from 'vite'
import vue from '@vitejs/plugin-vue'
import { clientChunks, compileHints } from './scripts/chunking.js'
import { prerenderStartScreen } from './scripts/prerender/plugin.js'

export default defineConfig({
  plugins: [vue(), prerenderStartScreen(), compileHints],
  base: './',
  build: {
    outDir: fileURLToPath(new URL('../dist', import.meta.url)),
    emptyOutDir: true,
    // The desktop program serves the build from its own scheme; no inline module preload polyfill.
    modulePreload: { polyfill: false },
    rolldownOptions: { output: clientChunks },
  },
  test: {
    environment: 'node',
    include: ['src/**/*.test.js', 'scripts/**/*.test.js'],
    testTimeout: 20000,
    // Builds the generated emoji catalogue that several modules import (cached).
    globalSetup: ['scripts/emoji/test-setup.js'],
  },
})
