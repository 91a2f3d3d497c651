import { describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { demoAccounts, startServer, useStack } from './support/index.js'
import { DESKTOP, HANDHELD, screenshot, setTheme, signIn } from './screens-support.js'

const { demo, admin } = demoAccounts()
const stack = useStack()

const desktopPage = (options = {}) =>
  stack.newPage({ contextOptions: { viewport: DESKTOP }, ...options })

describe('screens in Chromium', () => {
  test('with no profile: sign in and see the sections', async () => {
    const page = await desktopPage({ path: '/' })
    await page.locator('.connect-screen').waitFor()
    assert.equal(await page.locator('.connect-profiles').count(), 0)
    await signIn(page, demo)

    const rail = page.locator('.app-rail')
    const sections = await rail
      .locator('.rail-button[aria-label]')
      .evaluateAll((buttons) => buttons.map((b) => b.getAttribute('aria-label')))
    assert.deepEqual(sections, [
      'Запросы',
      'Общая лента',
      'Контакты',
      'Группы',
      'Каналы',
      'Настройки',
    ])
    assert.equal(await rail.locator('.rail-badge').textContent(), '1')

    // A desktop session starts in the feed: the panel alone, no sidebar.
    await page.locator('.chat-header-copy strong', { hasText: 'Общая лента' }).waitFor()
    assert.equal(
      await rail.locator('.rail-button.active').getAttribute('aria-label'),
      'Общая лента',
    )
    assert.equal(await page.locator('.conversation-sidebar').count(), 0)
    // Authors' avatars in the timeline take the message-avatar colours, not the kit's grey.
    const avatar = page.locator('.timeline .avatar-slot .ui-avatar').first()
    await avatar.waitFor()
    assert.deepEqual(
      await avatar.evaluate((el) => [
        getComputedStyle(el).backgroundColor,
        getComputedStyle(el).color,
      ]),
      ['rgb(231, 240, 237)', 'rgb(94, 128, 117)'],
    )

    await rail.getByRole('button', { name: 'Контакты' }).click()
    const sidebar = page.locator('.conversation-sidebar')
    await sidebar.getByText('Анна Смирнова').waitFor()
    assert.equal(await sidebar.locator('.sidebar-title strong').textContent(), 'Контакты')
    assert.equal(await page.locator('.profile-info strong').textContent(), demo.name)
    assert.equal(await page.locator('.chat-header').textContent(), 'Выберите чат')
    // An emoji picture in a preview keeps to the line: every preview line is equally high.
    await sidebar.locator('.conversation-copy .message-emoji').first().waitFor()
    const heights = await sidebar
      .locator('.conversation-copy small')
      .evaluateAll((lines) => lines.map((line) => line.getBoundingClientRect().height))
    assert.equal(new Set(heights).size, 1, `preview line heights ${heights}`)

    assert.deepEqual(page.errors, [])
  })

  test('a right click on a contact opens its actions menu inside the window', async () => {
    const page = await desktopPage({ path: '/' })
    await signIn(page, demo)
    await page.getByRole('button', { name: 'Контакты' }).click()
    const row = page.locator('.conversation-item', { hasText: 'Борис Орлов' })
    await row.click({ button: 'right', position: { x: 20, y: 20 } })
    const menu = page.locator('.conversation-actions-menu')
    assert.deepEqual(await menu.getByRole('menuitem').allTextContents(), [
      'Отметить прочитанным',
      'Обновить чат',
      'Очистить чат',
      'Удалить контакт',
    ])
    await page.keyboard.press('Escape')
    await menu.waitFor({ state: 'detached' })
    assert.deepEqual(page.errors, [])
  })

  test('a long touch opens the actions menu and lifting the finger leaves it open', async () => {
    const page = await desktopPage({
      path: '/',
      contextOptions: { viewport: DESKTOP, hasTouch: true },
    })
    await signIn(page, demo)
    await page.getByRole('button', { name: 'Группы' }).click()
    await page.locator('.conversation-sidebar').getByText('Команда', { exact: true }).click()
    await page.locator('.chat-header-copy strong', { hasText: 'Команда' }).waitFor()
    const touch = await page.context().newCDPSession(page)
    const menu = page.locator('.conversation-actions-menu')
    // The row of another group, then the header's trigger of the open one.
    for (const target of [
      page.locator('.conversation-item', { hasText: 'Книжный клуб' }),
      page.locator('.chat-header .conversation-actions-trigger'),
    ]) {
      const box = await target.boundingBox()
      const point = { x: Math.round(box.x + box.width / 2), y: Math.round(box.y + box.height / 2) }
      await touch.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [point] })
      await menu.waitFor()
      await touch.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] })
      // The click that ends the press reaches the menu now under the finger.
      await page.waitForTimeout(300)
      assert.equal(await menu.count(), 1)
      await page.keyboard.press('Escape')
      await menu.waitFor({ state: 'detached' })
    }
    assert.equal(await page.locator('.chat-header-copy strong').textContent(), 'Команда')
    assert.deepEqual(page.errors, [])
  })

  test('reloading at /admin shows the console to an admin and the ordinary layout to a user', async () => {
    for (const [account, adminView] of [
      [admin, true],
      [demo, false],
    ]) {
      const page = await desktopPage({ path: '/' })
      await signIn(page, account)
      // The login is saved just after the layout appears; a reload before that would lose it.
      await page.waitForFunction(() => localStorage.getItem('zelta.profiles')?.includes('@'))
      await page.goto(`${stack.web.url}/admin`)
      await page.locator('.messenger-layout').waitFor()
      await page.locator('.profile-card, .admin-view').first().waitFor()
      assert.equal(new URL(page.url()).pathname, '/admin')
      const shield = page.getByRole('button', { name: 'Администрирование' })
      if (adminView) {
        assert.equal(await shield.getAttribute('aria-pressed'), 'true')
        assert.equal(await page.locator('.conversation-sidebar').count(), 0)
        assert.equal(await page.locator('.rail-section.active').count(), 0)
      } else {
        assert.equal(await shield.count(), 0)
        // The ordinary layout; its sidebar may already have given way to the feed.
        await page.locator('.chat-panel').waitFor()
        assert.equal(await page.locator('.admin-view').count(), 0)
      }
      assert.deepEqual(page.errors, [])
    }
  })

  test('an admin leaves the console by a section button back to the same address', async () => {
    const page = await desktopPage({ path: '/?from=test#top' })
    await signIn(page, admin)
    await page.getByRole('button', { name: 'Администрирование' }).click()
    await page.locator('.admin-view').waitFor()
    assert.equal(new URL(page.url()).pathname, '/admin')
    await page.getByRole('button', { name: 'Группы' }).click()
    await page.locator('.conversation-sidebar .sidebar-title', { hasText: 'Группы' }).waitFor()
    const back = new URL(page.url())
    assert.equal(back.pathname + back.search + back.hash, '/?from=test#top')
    assert.equal(await page.locator('.rail-button.active').getAttribute('aria-label'), 'Группы')
    assert.deepEqual(page.errors, [])
  })

  test('the sign-in screen with two saved profiles, one of whose servers is down', async () => {
    const other = await startServer({ port: 0, seed: 'demo' })
    const page = await desktopPage({ path: '/' })
    // Back on the sign-in screen with the saved logins kept; a login of no saved profile is
    // the one being made, so the next sign-in adds a profile instead of replacing one.
    const noAutoLogin = async () => {
      await page.waitForFunction(() => localStorage.getItem('zelta.profiles')?.includes('@'))
      await page.evaluate(() => {
        localStorage.setItem('zelta.autoLogin', 'false')
        localStorage.removeItem('zelta.email')
      })
      await page.reload()
      await page.locator('.connect-screen').waitFor()
    }
    await page.locator('.connect-endpoint input').fill(other.wsUrl)
    await signIn(page, demo)
    await noAutoLogin()
    await page.locator('.connect-endpoint input').fill(stack.chat.wsUrl)
    await signIn(page, admin)
    await other.close()
    await noAutoLogin()

    const cards = page.locator('.connect-profile')
    await page.locator('.connect-profile-status.offline').waitFor()
    await page.locator('.connect-profile-status.online').waitFor()
    const shown = await cards.evaluateAll((all) =>
      all.map((card) => [
        card.querySelector('small').textContent,
        card.querySelector('.connect-profile-status').textContent,
      ]),
    )
    assert.deepEqual(
      shown.sort(),
      [
        [other.wsUrl, 'Не в сети'],
        [stack.chat.wsUrl, 'В сети'],
      ].sort(),
    )
    for (const theme of ['light', 'dark']) {
      await setTheme(page, theme)
      await screenshot(page, `sign-in-profiles-desktop-${theme}`)
    }
    assert.deepEqual(page.errors, [])
  })

  test('screenshots of the sign-in screen and the main layout, light and dark, two sizes', async () => {
    for (const [size, viewport] of [
      ['desktop', DESKTOP],
      ['handheld', HANDHELD],
    ]) {
      const page = await stack.newPage({
        path: '/',
        contextOptions: { viewport, hasTouch: size === 'handheld', isMobile: size === 'handheld' },
      })
      await page.locator('.connect-card').waitFor()
      for (const theme of ['light', 'dark']) {
        await setTheme(page, theme)
        await screenshot(page, `sign-in-${size}-${theme}`)
      }
      const width = await page.evaluate(() => document.documentElement.scrollWidth)
      assert.ok(width <= viewport.width, `no sideways scrolling at ${viewport.width} px`)
      await page.getByRole('button', { name: 'Подключиться' }).click()
      await page.getByRole('dialog', { name: /^Вход в / }).waitFor()
      for (const theme of ['light', 'dark']) {
        await setTheme(page, theme)
        await screenshot(page, `sign-in-dialog-${size}-${theme}`)
      }
      await page.keyboard.press('Escape')
      await page.getByRole('dialog', { name: /^Вход в / }).waitFor({ state: 'hidden' })
      await setTheme(page, 'light')
      await page.locator('.connect-endpoint input').fill(stack.chat.wsUrl)
      await signIn(page, demo)
      if (size === 'desktop') {
        await page.locator('.chat-header-copy strong', { hasText: 'Общая лента' }).waitFor()
        for (const theme of ['light', 'dark']) {
          await setTheme(page, theme)
          await screenshot(page, `main-feed-${size}-${theme}`)
        }
        await setTheme(page, 'light')
        await page.getByRole('button', { name: 'Контакты' }).click()
      }
      await page.getByText('Анна Смирнова').first().waitFor()
      assert.equal(
        await page.locator('.messenger-layout').evaluate((el) => el.classList.contains('handheld')),
        size === 'handheld',
      )
      for (const theme of ['light', 'dark']) {
        await setTheme(page, theme)
        await screenshot(page, `main-${size}-${theme}`)
      }
      assert.deepEqual(page.errors, [])
    }
  })

  test('the sign-in screen opens at 320 px without sideways scrolling', async () => {
    const page = await stack.newPage({
      path: '/',
      contextOptions: { viewport: { width: 320, height: 640 } },
    })
    await page.locator('.connect-card').waitFor()
    assert.ok((await page.evaluate(() => document.documentElement.scrollWidth)) <= 320)
  })
})
