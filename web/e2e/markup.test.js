// MessageText in Chromium, built by Vite the way the client is: the highlighter
// and each grammar are chunks of their own, fetched only when a block needs them.
import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdtemp, readdir, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { build } from 'vite'
import vue from '@vitejs/plugin-vue'
import { launchBrowser, serveDist } from './support/index.js'

const FIXTURE = fileURLToPath(new URL('./markup-page', import.meta.url))
const CHUNK = /\/assets\/([A-Za-z]+)-[\w-]+\.js$/

let outDir, web, browser

before(async () => {
  outDir = await mkdtemp(join(tmpdir(), 'markup-page-'))
  await build({
    configFile: false,
    root: FIXTURE,
    base: './',
    publicDir: false,
    logLevel: 'warn',
    plugins: [vue()],
    build: { outDir, emptyOutDir: true },
  })
  web = await serveDist({ root: outDir })
  browser = await launchBrowser()
})

after(async () => {
  await browser?.close()
  await web?.close()
  if (outDir) await rm(outDir, { recursive: true, force: true })
})

async function openPage() {
  const context = await browser.newContext()
  const page = await context.newPage()
  page.chunks = []
  page.errors = []
  page.on('request', (request) => {
    const chunk = CHUNK.exec(new URL(request.url()).pathname)
    if (chunk) page.chunks.push(chunk[1])
  })
  page.on('pageerror', (error) => page.errors.push(error))
  await page.goto(`${web.url}/`)
  await page.waitForFunction(() => typeof window.showBody === 'function')
  return { context, page }
}

describe('code highlighting in Chromium', () => {
  test('the build has one chunk for the highlighter and one per grammar', async () => {
    const names = (await readdir(join(outDir, 'assets'))).map((file) => file.split('-')[0])
    for (const chunk of [
      'codeHighlight',
      'php',
      'javascript',
      'json',
      'go',
      'python',
      'xml',
      'css',
    ]) {
      assert.ok(names.includes(chunk), `${chunk} chunk in ${names}`)
    }
  })

  test('a block is highlighted with its grammar, fetched on first use only', async () => {
    const { context, page } = await openPage()
    await page.evaluate(() => window.showBody('Привет **мир**'))
    await page.locator('.message-text .strong').waitFor()
    assert.ok(!page.chunks.includes('codeHighlight'), `fetched: ${page.chunks}`)

    await page.evaluate(() => window.showBody('```python\ndef f():\n    return "x"\n```'))
    const code = page.locator('.code-block pre code')
    await page.locator('.code-block pre code.hljs').waitFor()
    assert.equal(await code.getAttribute('class'), 'language-python hljs')
    assert.equal(await code.locator('.hljs-keyword').first().textContent(), 'def')
    assert.equal(await code.textContent(), 'def f():\n    return "x"')
    const background = await page
      .locator('.code-block')
      .evaluate((block) => getComputedStyle(block).backgroundColor)
    assert.equal(background, 'rgb(32, 38, 49)')
    assert.ok(page.chunks.includes('codeHighlight') && page.chunks.includes('python'))
    for (const unused of ['css', 'javascript', 'json', 'php', 'go', 'xml']) {
      assert.ok(!page.chunks.includes(unused), `${unused} fetched: ${page.chunks}`)
    }

    await page.evaluate(() => window.showBody('```css\na { color: red }\n```'))
    await page.locator('.code-block pre code.language-css.hljs').waitFor()
    assert.equal(page.chunks.filter((chunk) => chunk === 'codeHighlight').length, 1)
    assert.ok(page.chunks.includes('css'))
    assert.deepEqual(page.errors, [])
    await context.close()
  })

  test('an external link opens a new tab outside the desktop shell', async () => {
    const { context, page } = await openPage()
    const target = `${web.url}/elsewhere?x=1`
    await page.evaluate((url) => window.showBody(`see ${url}`), target)
    const [tab] = await Promise.all([context.waitForEvent('page'), page.locator('a').click()])
    await tab.waitForLoadState()
    assert.equal(tab.url(), target)
    assert.equal(page.url(), `${web.url}/`)
    await context.close()
  })
})
