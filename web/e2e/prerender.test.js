import { describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { createHash } from 'node:crypto'
import { readdir, readFile } from 'node:fs/promises'
import { join } from 'node:path'
import { DIST_DIR } from './support/static-server.js'
import { useStack } from './support/index.js'
import { DESKTOP, HANDHELD } from './screens-support.js'

const stack = useStack()

// Holds the client's main script until `release()`: the page shows only what it
// holds itself meanwhile.
async function holdClientScript(page) {
  let release
  const released = new Promise((resolve) => (release = resolve))
  await page.route(/\/assets\/index-[^/]*\.js$/, async (route) => {
    await released
    await route.continue()
  })
  return release
}

const mounted = (page) =>
  page.waitForFunction(
    () => !document.querySelector('[data-prerendered]') && document.querySelector('.app-shell'),
  )

async function openHeld(options = {}) {
  const page = await stack.newPage(options)
  const release = await holdClientScript(page)
  await page.goto(`${stack.web.url}/`, { waitUntil: 'commit' })
  await page.waitForFunction(() => performance.getEntriesByName('first-contentful-paint').length)
  return { page, release }
}

// The screen as a tree of tags, attributes (sorted, styles as the browser reads them)
// and texts, without what differs by nature: generated ids and the references to them,
// the field's value (compared on its own), the built-in mark. What the kit adds only
// once mounted (it links the label to the field then) is named here one by one.
const markupOfScreen = (page) =>
  page.evaluate(() => {
    const skipped = [
      'id',
      'for',
      'aria-labelledby',
      'aria-describedby',
      'value',
      'data-prerendered',
    ]
    const mountedOnly = (element, name) =>
      (name === 'role' && element.classList.contains('el-form-item')) ||
      (name === 'tabindex' && element.classList.contains('el-input__wrapper'))
    const tree = (node) => {
      // Empty texts are the mounted fragments' anchors.
      if (node.nodeType === Node.TEXT_NODE) return node.data || null
      if (node.nodeType !== Node.ELEMENT_NODE) return null
      const tag = node.classList.contains('el-form-item__label') ? 'label' : node.localName
      const attributes = [...node.attributes]
        .filter(({ name }) => !skipped.includes(name) && !mountedOnly(node, name))
        .map(({ name, value }) => [name, name === 'style' ? node.style.cssText : value])
        .filter(([name, value]) => name !== 'style' || value)
        .sort(([a], [b]) => a.localeCompare(b))
      return [tag, attributes, [...node.childNodes].map(tree).filter((child) => child !== null)]
    }
    return JSON.stringify(tree(document.querySelector('#app > main')))
  })

describe('the sign-in screen built into the page', () => {
  for (const [size, viewport] of Object.entries({ desktop: DESKTOP, handheld: HANDHELD }))
    test(`paints before the client script ran, then the mounted screen replaces it (${size})`, async () => {
      const { page, release } = await openHeld({ contextOptions: { viewport } })
      const card = page.locator('[data-prerendered] .connect-card')
      for (const text of [
        'Kвиллет',
        'Ваше пространство для общения',
        'Адрес сервера',
        'Подключиться',
        'Подключитесь к вашему серверу, чтобы продолжить',
      ])
        assert.equal(await card.getByText(text, { exact: true }).isVisible(), true, text)
      assert.equal(await card.locator('.login-logo svg').isVisible(), true)
      assert.equal(await card.locator('.connect-legal').first().isVisible(), false)
      assert.equal(await card.locator('.connect-endpoint input').inputValue(), stack.chat.wsUrl)
      assert.equal(
        await card.locator('.connect-endpoint input').getAttribute('placeholder'),
        'ws://localhost:7474/ws',
      )
      // The kit's whole stylesheet is not needed for that paint.
      assert.equal(await page.locator('link[rel="stylesheet"]:not([media="print"])').count(), 0)
      const before = { markup: await markupOfScreen(page), picture: await page.screenshot() }

      release()
      await mounted(page)
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)))
      assert.equal(await page.getByRole('button', { name: 'Подключиться' }).count(), 1)
      assert.equal(await page.locator('.connect-card').count(), 1)
      assert.equal(await page.locator('style[data-prerendered-style]').count(), 0)
      // The page's stylesheets, in their order, ahead of any the client adds later.
      const sheets = await page.$$eval('link[rel="stylesheet"]', (links) =>
        links.map((l) => l.href),
      )
      assert.match(sheets[0], /\/kit-[^/]+\.css$/)
      assert.match(sheets[1], /\/index-[^/]+\.css$/)
      assert.equal(await markupOfScreen(page), before.markup)
      assert.ok(
        (await page.screenshot()).equals(before.picture),
        'the mounted screen looks different',
      )
      assert.deepEqual(page.errors, [])
    })

  test('starts with the address the mounted field starts with', async () => {
    for (const endpoint of ['', 'ws://saved.example:7474/ws']) {
      const { page, release } = await openHeld({ endpoint })
      const field = page.locator('.connect-endpoint input')
      const built = await field.inputValue()
      release()
      await mounted(page)
      assert.equal(await field.inputValue(), built)
      assert.equal(built, endpoint || `ws://127.0.0.1:7474/ws`)
    }
  })

  test('stays hidden while the app opens on a saved login', async () => {
    const page = await stack.newPage()
    await page.addInitScript((endpoint) => {
      const saved = [{ endpoint, email: 'nobody@quillet.local', name: '' }]
      localStorage.setItem('zelta.profiles', JSON.stringify(saved))
    }, stack.chat.wsUrl)
    const release = await holdClientScript(page)
    await page.goto(`${stack.web.url}/`, { waitUntil: 'commit' })
    await page.locator('[data-prerendered]').waitFor({ state: 'attached' })
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)))
    assert.equal(await page.locator('[data-prerendered]').isVisible(), false)
    assert.equal(await page.getByText('Подключиться').isVisible(), false)
    release()
    await mounted(page)
    assert.equal(await page.locator('html[data-start-screen]').count(), 0)
    assert.ok((await page.getByRole('button', { name: 'Подключиться' }).count()) <= 1)
    assert.deepEqual(page.errors, [])
  })

  test('keeps an address typed before the mount, with the focus and caret', async () => {
    const { page, release } = await openHeld()
    const field = page.locator('.connect-endpoint input')
    await field.fill('ws://typed.example:7474/ws')
    await field.press('ArrowLeft')
    await field.press('ArrowLeft')
    release()
    await mounted(page)
    await page.keyboard.type('X')
    assert.equal(await field.inputValue(), 'ws://typed.example:7474/Xws')
    assert.deepEqual(page.errors, [])
  })

  test('keeps Enter pressed before the mount and connects to the typed address', async () => {
    const { page, release } = await openHeld({ endpoint: 'ws://127.0.0.1:9/ws' })
    const field = page.locator('.connect-endpoint input')
    await field.fill(stack.chat.wsUrl)
    await field.press('Enter')
    assert.equal(await page.locator('[data-prerendered]').count(), 1, 'Enter reloaded the page')
    release()
    await mounted(page)
    // The stand-in server answered the connection: the sign-in dialog asks for the login.
    await page.getByRole('dialog', { name: /^Вход в / }).waitFor()
    assert.deepEqual(page.errors, [])
  })

  test('runs under the desktop program’s policy: script files and the page’s own code', async () => {
    const hashOf = (text) => `'sha256-${createHash('sha256').update(text).digest('base64')}'`
    const scriptFiles = (await readdir(DIST_DIR, { recursive: true })).filter((name) =>
      name.endsWith('.js'),
    )
    const fileHashes = await Promise.all(
      scriptFiles.map(async (name) => hashOf(await readFile(join(DIST_DIR, name)))),
    )
    // The page's inline scripts and style elements, as a browser parses the built file.
    const html = await readFile(join(DIST_DIR, 'index.html'), 'utf8')
    const parser = await stack.newPage()
    const inlineCode = await parser.evaluate((text) => {
      const doc = new DOMParser().parseFromString(text, 'text/html')
      return [...doc.querySelectorAll('script:not([src]), style')].map((e) => e.textContent)
    }, html)
    await parser.close()
    assert.ok(inlineCode.length >= 1, 'the page holds its early script')
    const pageHashes = inlineCode.map(hashOf)
    const cases = [
      { name: 'script files, then the page’s own', hashes: [...fileHashes, ...pageHashes] },
      { name: 'without the page’s own', hashes: fileHashes, violations: 1 },
    ]
    for (const { name, hashes, violations = 0 } of cases) {
      const policy = `default-src 'self'; style-src 'self' 'unsafe-inline'; script-src 'self' ${hashes.join(' ')}`
      const page = await stack.newPage()
      await page.addInitScript(() => {
        window.violations = []
        document.addEventListener('securitypolicyviolation', (event) =>
          window.violations.push(event.violatedDirective),
        )
      })
      await page.route(`${stack.web.url}/`, async (route) => {
        const response = await route.fetch()
        const headers = { ...response.headers(), 'content-security-policy': policy }
        await route.fulfill({ response, headers })
      })
      await page.goto(`${stack.web.url}/`)
      await mounted(page)
      const seen = await page.evaluate(() => window.violations)
      assert.equal(seen.length, violations, `${name}: ${seen}`)
    }
  })
})
