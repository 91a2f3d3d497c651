// Unit tests import the generated catalogue and play-time table; build them first (cached).
import { spawnSync } from 'node:child_process'
import { fileURLToPath } from 'node:url'

export function setup() {
  const script = fileURLToPath(new URL('./build.js', import.meta.url))
  const { status } = spawnSync(process.execPath, [script], { stdio: 'inherit' })
  if (status !== 0) throw new Error('the emoji asset build failed')
}
