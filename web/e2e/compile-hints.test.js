import { test } from 'node:test'
import assert from 'node:assert/strict'
import { readdir, readFile } from 'node:fs/promises'
import { join } from 'node:path'
import { DIST_DIR } from './support/static-server.js'

const HINT = '//# allFunctionsCalledOnLoad'

// The engine reads the hint only as a file's first line; the build writes other
// lines there too, so this checks what was written, not what the config says.
test('the chunks run at sign-in start with the compile hint, the kit does not', async () => {
  const assets = join(DIST_DIR, 'assets')
  const scripts = (await readdir(assets)).filter((name) => name.endsWith('.js'))
  const firstLine = async (prefix) => {
    const name = scripts.find((file) => file.startsWith(`${prefix}-`))
    assert.ok(name, `no ${prefix} chunk in the build`)
    return (await readFile(join(assets, name), 'utf8')).split('\n', 1)[0]
  }
  for (const [prefix, hinted] of [
    ['index', true],
    ['MessengerLayout', true],
    ['vue', false],
    ['kit', false],
  ]) {
    assert.equal((await firstLine(prefix)) === HINT, hinted, prefix)
  }
})
