// A page of its own beside the client (a bare picker, a bare composer): built
// from its folder into a temporary directory, with the emoji pictures that the
// client's build wrote linked in.
import assert from 'node:assert/strict'
import { existsSync } from 'node:fs'
import { mkdtemp, symlink } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { basename, join } from 'node:path'
import vue from '@vitejs/plugin-vue'
import { build } from 'vite'
import { clientChunks, compileHints } from '../../scripts/chunking.js'
import { DIST_DIR } from './static-server.js'

const PICTURE_DIRS = ['noto', 'fluent-emoji', 'emoji-sprites']

export async function buildBarePage(pageDir) {
  const outDir = await mkdtemp(join(tmpdir(), `${basename(pageDir)}-`))
  await build({
    configFile: false,
    root: pageDir,
    plugins: [vue(), compileHints],
    publicDir: false,
    logLevel: 'warn',
    // Cut and hinted as the client is, so its code loads and compiles as there.
    build: {
      outDir,
      emptyOutDir: true,
      chunkSizeWarningLimit: 4096,
      rolldownOptions: { output: clientChunks },
    },
  })
  for (const dir of PICTURE_DIRS) {
    const built = join(DIST_DIR, 'assets', dir)
    assert.ok(existsSync(built), `no ${built}: run "npm run build" in web/`)
    await symlink(built, join(outDir, 'assets', dir))
  }
  return outDir
}
