// The global stylesheet on the real page: where rows, the emoji picker and overlays end up,
// and the fields of the dark theme.
import { describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { demoAccounts, useStack } from './support/index.js'
import { DESKTOP, HANDHELD, setTheme, signIn } from './screens-support.js'

const { demo } = demoAccounts()
const stack = useStack()

const handheld = (viewport = HANDHELD) => ({ viewport, hasTouch: true, isMobile: true })
const box = (locator) => locator.evaluate((el) => el.getBoundingClientRect().toJSON())

async function openTeam(page, { mobile = false } = {}) {
  if (mobile) await page.locator('.tabs .tab-group').click()
  else await page.locator('.app-rail').getByRole('button', { name: 'Группы' }).click()
  await page.locator('.conversation-sidebar').getByText('Команда', { exact: true }).click()
  await page.locator('.chat-header-copy strong', { hasText: 'Команда' }).waitFor()
  await page.locator('.timeline .message-row.own').first().waitFor()
}

describe('the global stylesheet in Chromium', () => {
  test('own messages sit on the right, the others on the left, day labels in the middle', async () => {
    for (const contextOptions of [{ viewport: DESKTOP }, handheld()]) {
      const page = await stack.newPage({ path: '/', contextOptions })
      await signIn(page, demo)
      await openTeam(page, { mobile: contextOptions.isMobile })
      const content = await box(page.locator('.timeline-content'))
      const own = await box(page.locator('.message-row.own').last())
      const other = await box(page.locator('.message-row:not(.own)').last())
      assert.ok(Math.abs(own.right - content.right) < 1, `own row ends at ${own.right}`)
      assert.ok(own.left > content.left + 20, `own row starts at ${own.left}`)
      assert.ok(Math.abs(other.left - content.left) < 1, `other row starts at ${other.left}`)

      const day = page.locator('.date-separator').first()
      if ((await day.count()) > 0) {
        const label = await box(day)
        const middle = (content.left + content.right) / 2
        assert.ok(Math.abs((label.left + label.right) / 2 - middle) < 1, 'day label centred')
        assert.ok(label.width < content.width / 2, `day label ${label.width} px wide`)
      }
      assert.deepEqual(page.errors, [])
    }
  })

  test('the emoji picker: eight columns, tabs that fit their labels, inside the window', async () => {
    for (const contextOptions of [{ viewport: DESKTOP }, handheld()]) {
      const page = await stack.newPage({ path: '/', contextOptions })
      await signIn(page, demo)
      await openTeam(page, { mobile: contextOptions.isMobile })
      await page.locator('.emoji-toggle').click()
      const picker = page.locator('.emoji-picker')
      await picker.locator('.emoji-picker-grid button').first().waitFor()

      const columns = await picker
        .locator('.emoji-picker-grid')
        .evaluate((grid) => getComputedStyle(grid).gridTemplateColumns.split(' ').length)
      assert.equal(columns, 8)
      const cell = await box(picker.locator('.emoji-picker-grid button').first())
      assert.ok(Math.abs(cell.width - cell.height) < 1, 'square cells')
      const cramped = await picker
        .locator('.emoji-picker-categories button')
        .evaluateAll((tabs) =>
          tabs.filter((tab) => tab.scrollWidth > tab.clientWidth).map((tab) => tab.textContent),
        )
      assert.deepEqual(cramped, [], 'every category tab is as wide as its label')
      assert.equal(
        await picker.locator('.emoji-picker-search').evaluate((el) => el.offsetHeight),
        34,
      )

      const shown = await box(picker)
      const anchor = await box(page.locator('.emoji-anchor'))
      const composer = await box(page.locator('.composer-area'))
      const width = contextOptions.viewport.width
      assert.ok(shown.left >= 0 && shown.right <= width, `picker ${shown.left}..${shown.right}`)
      if (contextOptions.isMobile) {
        // Centred over the composer and above it.
        const middle = (composer.left + composer.right) / 2
        assert.ok(Math.abs((shown.left + shown.right) / 2 - middle) < 1, 'centred')
        assert.ok(shown.bottom <= composer.top + 1, 'above the composer')
      } else {
        assert.ok(Math.abs(anchor.bottom - 43 - shown.bottom) < 1, '43 px above its anchor')
        assert.ok(Math.abs(shown.right - anchor.right - 180) < 1, '180 px past its right edge')
      }
      assert.deepEqual(page.errors, [])
    }
  })

  test('the scroll-down button keeps 14 px from the right edge of the timeline', async () => {
    for (const contextOptions of [{ viewport: DESKTOP }, handheld()]) {
      const page = await stack.newPage({ path: '/', contextOptions })
      await signIn(page, demo)
      await openTeam(page, { mobile: contextOptions.isMobile })
      // The button itself shows only while scrolled up; one with its class stands in for it.
      const gap = await page.locator('.timeline').evaluate((timeline) => {
        const button = document.createElement('button')
        button.className = 'scroll-down-button'
        timeline.append(button)
        const gap = timeline.getBoundingClientRect().right - button.getBoundingClientRect().right
        button.remove()
        return gap
      })
      assert.equal(Math.round(gap), 14)
    }
  })

  test('a handheld screen in landscape fits the window without a minimum height', async () => {
    const viewport = { width: 900, height: 420 }
    const page = await stack.newPage({ path: '/', contextOptions: handheld(viewport) })
    await signIn(page, demo)
    await page.locator('.messenger-layout.handheld').waitFor()
    const tabs = await box(page.getByRole('navigation', { name: 'Разделы' }))
    assert.equal(Math.round(tabs.bottom), viewport.height, 'the tab bar ends at the bottom')
    assert.equal(
      await page.evaluate(() => document.documentElement.scrollHeight),
      viewport.height,
      'the page does not scroll',
    )
    // At most 540 px high the whole sidebar scrolls, and keeps its scrolling to itself.
    const sidebar = await page
      .locator('.desktop-sidebar')
      .evaluate((el) => [getComputedStyle(el).overflowY, getComputedStyle(el).overscrollBehaviorY])
    assert.deepEqual(sidebar, ['auto', 'contain'])
    assert.deepEqual(page.errors, [])
  })

  test('the history overlay covers the timeline and leaves the header usable', async () => {
    const page = await stack.newPage({ path: '/', contextOptions: { viewport: DESKTOP } })
    await signIn(page, demo)
    await page.locator('.app-rail').getByRole('button', { name: 'Группы' }).click()
    stack.chat.control.hold('history')
    await page.locator('.conversation-sidebar').getByText('Команда', { exact: true }).click()
    const overlay = page.getByRole('status', { name: 'Загрузка истории' })
    await overlay.waitFor()
    const covered = await box(overlay)
    const timeline = await box(page.locator('.timeline'))
    assert.deepEqual(
      [covered.top, covered.bottom, covered.left, covered.right],
      [timeline.top, timeline.bottom, timeline.left, timeline.right],
    )
    const header = await box(page.locator('.chat-header-details-trigger'))
    const hit = await page.evaluate(
      ([x, y]) => document.elementFromPoint(x, y).closest('.chat-header') !== null,
      [header.left + header.width / 2, header.top + header.height / 2],
    )
    assert.ok(hit, 'the header is not under the overlay')
    stack.chat.control.release('history')
    await overlay.waitFor({ state: 'detached' })
    assert.deepEqual(page.errors, [])
  })

  test('dark theme: kit fields keep their focus ring, the composer text area has none', async () => {
    const page = await stack.newPage({ path: '/', contextOptions: { viewport: DESKTOP } })
    await page.locator('.connect-endpoint input').waitFor()
    await setTheme(page, 'dark')
    const ring = (selector) =>
      page.locator(selector).evaluate((el) => getComputedStyle(el).boxShadow)
    // The dark link colour #92ecef against the dark border token.
    const wrapper = '.connect-endpoint .el-input__wrapper'
    assert.doesNotMatch(await ring(wrapper), /146, 236, 239/)
    await page.locator('.connect-endpoint input').focus()
    // The kit fades the ring in.
    await page.waitForFunction(
      (selector) =>
        /146, 236, 239/.test(getComputedStyle(document.querySelector(selector)).boxShadow),
      wrapper,
      { timeout: 2000 },
    )

    await setTheme(page, 'light')
    await signIn(page, demo)
    await openTeam(page)
    await setTheme(page, 'dark')
    const textArea = page.locator('.message-input textarea')
    const look = () =>
      textArea.evaluate((el) => [getComputedStyle(el).boxShadow, getComputedStyle(el).background])
    for (const state of ['at rest', 'focused']) {
      if (state === 'focused') await textArea.focus()
      const [shadow, background] = await look()
      assert.equal(shadow, 'none', `no ring ${state}`)
      assert.match(background, /^rgba\(0, 0, 0, 0\)/, `transparent ${state}`)
    }
    assert.deepEqual(page.errors, [])
  })

  test('the "Ещё" page shows the own avatar in the token colours, not the kit grey', async () => {
    const page = await stack.newPage({ path: '/', contextOptions: handheld() })
    await signIn(page, demo)
    await page.getByRole('button', { name: 'Ещё' }).click()
    const colours = (locator) =>
      locator.evaluate((el) => [getComputedStyle(el).backgroundColor, getComputedStyle(el).color])
    for (const theme of ['light', 'dark']) {
      await setTheme(page, theme)
      assert.deepEqual(
        await colours(page.locator('.more-page .identity .ui-avatar')),
        await colours(page.locator('.conversation-avatar').first()),
        theme,
      )
    }
    assert.deepEqual(page.errors, [])
  })
})
