import { readFile, writeFile } from 'node:fs/promises'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { defineConfig } from 'vite'
import vue from '@vitejs/plugin-vue'
import { prerenderStartScreen } from './scripts/prerender/plugin.js'

// Chunks whose code runs for the first time when the user signs in: V8 compiles them
// whole as they stream in, off the main thread, instead of function by function on first
// call while the signed-in screens mount. Not the kit (only a small part of it runs) and
// not Vue (the sign-in screen's own mount has compiled what the runtime needs).
const EAGER_CHUNKS = new Set(['index', 'MessengerLayout'])
// V8 reads the hint only at the very top of a file, and the build writes its preload
// map there last of all: so the hint is added to the written files.
const compileHints = {
  name: 'compile-hints',
  apply: 'build',
  async writeBundle(options, bundle) {
    for (const chunk of Object.values(bundle)) {
      if (chunk.type !== 'chunk' || !EAGER_CHUNKS.has(chunk.name)) continue
      const file = join(options.dir, chunk.fileName)
      await writeFile(file, `//# allFunctionsCalledOnLoad\n${await readFile(file, 'utf8')}`)
    }
  },
}

export default defineConfig({
  plugins: [vue(), prerenderStartScreen(), compileHints],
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
