import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdir, mkdtemp, rm, writeFile } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { startStack } from './support/index.js'
import { resolveAsset, serveDist } from './support/static-server.js'

let root
let outside

before(async () => {
  outside = await mkdtemp(join(tmpdir(), 'quillet-static-'))
  root = join(outside, 'dist')
  await mkdir(join(root, 'assets'), { recursive: true })
  await mkdir(join(root, 'guide'))
  await writeFile(join(root, 'index.html'), '<p>page</p>')
  await writeFile(join(root, 'assets', 'main.js'), 'export {}')
  await writeFile(join(root, 'about.html'), 'about')
  await writeFile(join(root, 'guide', 'index.html'), 'guide')
  await writeFile(join(outside, 'secret.txt'), 'secret')
})
after(() => rm(outside, { recursive: true, force: true }))

test('paths map to files, then to ".html" and "/index.html", then to the page', async () => {
  const cases = [
    ['/assets/main.js', 'assets/main.js'],
    ['/about', 'about.html'],
    ['/guide', 'guide/index.html'],
    ['/admin', 'index.html'],
    ['/', 'index.html'],
    ['/../secret.txt', 'index.html'],
    ['/%2e%2e/secret.txt', 'index.html'],
    ['/%E0%A4%A', 'index.html'],
  ]
  for (const [path, file] of cases)
    assert.equal(await resolveAsset(root, path), join(root, file), path)
})

test('the server answers with the file and its type', async () => {
  const web = await serveDist({ root })
  try {
    const script = await fetch(`${web.url}/assets/main.js`)
    assert.match(script.headers.get('content-type'), /^text\/javascript/)
    assert.equal(await script.text(), 'export {}')
    const page = await fetch(`${web.url}/admin`)
    assert.equal(page.status, 200)
    assert.equal(await page.text(), '<p>page</p>')
  } finally {
    await web.close()
  }
})

test('a stack that cannot start its browser leaves no server listening', async () => {
  // Closed handles leave the list a moment after they close.
  const settled = () => new Promise((resolve) => setTimeout(resolve, 50))
  const listening = () =>
    process.getActiveResourcesInfo().filter((kind) => kind === 'TCPServerWrap').length
  await settled()
  const before = listening()
  const chromium = process.env.CHROMIUM
  process.env.CHROMIUM = join(outside, 'no-such-chromium')
  try {
    await assert.rejects(startStack())
  } finally {
    if (chromium === undefined) delete process.env.CHROMIUM
    else process.env.CHROMIUM = chromium
  }
  await settled()
  assert.equal(listening(), before)
})
