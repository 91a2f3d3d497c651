import { fileURLToPath } from 'node:url'
import { defineConfig } from 'vite'
import vue from '@vitejs/plugin-vue'
import { prerenderStartScreen } from './scripts/prerender/plugin.js'

export default defineConfig({
  plugins: [vue(), prerenderStartScreen()],
  base: './',
  build: {
    outDir: fileURLToPath(new URL('../dist', import.meta.url)),
    emptyOutDir: true,
    // The desktop program serves the build from its own scheme; no inline module preload polyfill.
    modulePreload: { polyfill: false },
    // Vue and the kit change less often than the client: chunks of their own stay cached
    // across releases and load in parallel with the client's code.
    rolldownOptions: {
      output: {
        codeSplitting: {
          groups: [
            { name: 'vue', test: /node_modules[\\/]@vue[\\/]/, tags: ['$initial'], priority: 2 },
            { name: 'kit', test: /node_modules[\\/]/, tags: ['$initial'], priority: 1 },
          ],
        },
      },
    },
  },
  test: {
    environment: 'node',
    include: ['src/**/*.test.js', 'scripts/**/*.test.js'],
    testTimeout: 20000,
    // Builds the generated emoji catalogue that several modules import (cached).
    globalSetup: ['scripts/emoji/test-setup.js'],
  },
})
