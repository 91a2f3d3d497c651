import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { existsSync } from 'node:fs'
import { readdir, rm } from 'node:fs/promises'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'
import sharp from 'sharp'
import { buildBarePage } from './support/bare-page.js'
import { launchBrowser } from './support/browser.js'
import { DIST_DIR, serveDist } from './support/static-server.js'

const PAGE_DIR = fileURLToPath(new URL('./emoji-page', import.meta.url))
const buildPage = () => buildBarePage(PAGE_DIR)

// Share of a screenshot's pixels that are not the white cell background.
async function inkShare(png) {
  const { data, info } = await sharp(png).removeAlpha().raw().toBuffer({ resolveWithObject: true })
  let ink = 0
  for (let i = 0; i < data.length; i += info.channels) {
    if (data[i] < 235 || data[i + 1] < 235 || data[i + 2] < 235) ink++
  }
  return ink / (info.width * info.height)
}

describe('emoji picker in Chromium', () => {
  let outDir, web, browser
  before(async () => {
    outDir = await buildPage()
    web = await serveDist({ root: outDir })
    browser = await launchBrowser()
  })
  after(async () => {
    await browser?.close()
    await web?.close()
    await rm(outDir, { recursive: true, force: true })
  })

  test('paints cells from the sprite sheets and loads a still picture', async () => {
    const page = await browser.newPage()
    const errors = []
    page.on('pageerror', (error) => errors.push(error))
    // Waited for through the network events: the page's resource timing buffer
    // holds only 250 entries, and the picker may load more pictures than that.
    const sheet = '/assets/emoji-sprites/noto-people.webp'
    const sheetLoaded = page.waitForResponse((r) => new URL(r.url()).pathname === sheet, {
      timeout: 30000,
    })
    await page.goto(`${web.url}/index.html`)

    const assets = await readdir(join(outDir, 'assets'))
    assert.ok(
      assets.some((file) => /^fluentEmoji-[\w-]+\.js$/.test(file)),
      'catalogue chunk',
    )

    const cells = page.locator('.emoji-picker-grid > button')
    await cells.nth(528).waitFor()
    assert.equal(await cells.count(), 529)
    assert.equal((await sheetLoaded).status(), 200)
    const first = await cells.nth(0).locator('.emoji-sprite').screenshot()
    const second = await cells.nth(1).locator('.emoji-sprite').screenshot()
    assert.ok((await inkShare(first)) > 0.3, 'the first cell shows a picture')
    assert.notDeepEqual(first, second, 'neighbouring cells show different pictures')

    const still = page.locator('.still img')
    await page.waitForFunction(() => document.querySelector('.still img')?.complete)
    assert.equal(await still.getAttribute('src'), '/assets/noto/2b50.webp')
    assert.deepEqual(
      await still.evaluate((img) => [img.naturalWidth, img.naturalHeight]),
      [112, 112],
    )
    assert.ok((await inkShare(await still.screenshot())) > 0.2, 'the star is drawn')

    // Where the animations were built, the hovered cell plays one.
    if (existsSync(join(DIST_DIR, 'assets/noto/1f600-a.webp'))) {
      await cells.nth(0).hover()
      const animated = cells.nth(0).locator('img')
      await page.waitForFunction(() => document.querySelector('.emoji-picker-grid img')?.complete)
      assert.equal(await animated.getAttribute('src'), '/assets/noto/1f600-a.webp')
      assert.equal(await animated.evaluate((img) => img.naturalWidth), 112)
    }

    await cells.nth(0).click()
    assert.equal(await page.evaluate(() => window.selectedEmoji), '😀')
    assert.deepEqual(errors, [])
  })
})
