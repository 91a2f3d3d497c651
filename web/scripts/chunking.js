// How the client's script is cut into files and which of them V8 compiles up
// front. The client's build and the pages built beside it (browser tests and
// benchmarks) share it, so that those pages load their code as the client does.
import { readFile, writeFile } from 'node:fs/promises'
import { join } from 'node:path'

// Vue and the kit change less often than the client: chunks of their own stay cached
// across releases and load in parallel with the client's code.
export const clientChunks = {
  codeSplitting: {
    groups: [
      { name: 'vue', test: /node_modules[\\/]@vue[\\/]/, tags: ['$initial'], priority: 2 },
      { name: 'kit', test: /node_modules[\\/]/, tags: ['$initial'], priority: 1 },
    ],
  },
}

// Chunks whose code runs for the first time when the user signs in: V8 compiles them
// whole as they stream in, off the main thread, instead of function by function on first
// call while the signed-in screens mount. Not the kit (only a small part of it runs) and
// not Vue (the sign-in screen's own mount has compiled what the runtime needs).
const EAGER_CHUNKS = new Set(['index', 'MessengerLayout'])

// V8 reads the hint only at the very top of a file, and the build writes its preload
// map there last of all: so the hint is added to the written files.
export const compileHints = {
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
