import { describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { demoAccounts, startServer, useStack } from './support/index.js'
import { HANDHELD, historyLength, signIn } from './screens-support.js'

const { demo, admin } = demoAccounts()
const stack = useStack()

const handheldPage = (path) =>
  stack.newPage({ path, contextOptions: { viewport: HANDHELD, hasTouch: true, isMobile: true } })
const layerOf = (page) => page.evaluate(() => window.history.state?.quilLayer ?? null)

describe('handheld screens in Chromium', () => {
  test('one column with the tab bar and its badges, no rail and no user card', async () => {
    const page = await handheldPage('/')
    await signIn(page, demo)
    await page.locator('.messenger-layout.handheld').waitFor()
    assert.equal(await page.locator('.app-rail').count(), 0)
    assert.equal(await page.locator('.profile-card').count(), 0)
    const tabs = page.getByRole('navigation', { name: 'Разделы' })
    const shown = await tabs
      .getByRole('button')
      .evaluateAll((buttons) =>
        buttons.map((b) => [
          b.lastChild.textContent.trim(),
          b.querySelector('b')?.textContent ?? '',
        ]),
      )
    // Anna's 250-message chat alone is far above 99 unread.
    assert.deepEqual(
      shown.map(([name]) => name),
      ['Лента', 'Контакты', 'Группы', 'Каналы', 'Ещё'],
    )
    assert.equal(shown[1][1], '99+')
    assert.equal(shown[4][1], '')
    assert.equal(await tabs.locator('[aria-current=page]').count(), 1)
    assert.equal(await tabs.locator('[aria-current=page]').getAttribute('class'), 'tab-contacts')
    await page.locator('.personal-links').getByText('Запросы в контакты (1)').waitFor()
    assert.deepEqual(page.errors, [])
  })

  test('the back gesture closes an overlay layer, one history entry per layer', async () => {
    const page = await handheldPage('/')
    await signIn(page, demo)
    const start = await historyLength(page)
    await page.getByRole('button', { name: 'Ещё' }).click()
    await page.locator('.more-page').waitFor()
    assert.equal(await page.locator('.conversation-sidebar').isVisible(), false)
    await page.locator('.more-page .actions').getByText('Настройки').click()
    await page.waitForFunction(() => window.history.state?.quilLayer === 'settingsOpen')
    assert.equal(await historyLength(page), start + 1)
    await page.goBack()
    await page.waitForFunction(() => !window.history.state?.quilLayer)
    // The layer was closed: opening it again takes a new entry.
    await page.locator('.more-page .actions').getByText('Настройки').click()
    await page.waitForFunction(() => window.history.state?.quilLayer === 'settingsOpen')
    assert.equal(await layerOf(page), 'settingsOpen')
    assert.deepEqual(page.errors, [])
  })

  test('an admin opens the console from "Ещё" and "Назад" returns to the same address', async () => {
    const page = await handheldPage('/?from=test#top')
    await signIn(page, admin)
    await page.getByRole('button', { name: 'Ещё' }).click()
    await page.locator('.more-page .actions').getByText('Администрирование').click()
    await page.locator('.mobile-admin-title').waitFor()
    assert.equal(new URL(page.url()).pathname, '/admin')
    assert.equal(await page.getByRole('navigation', { name: 'Разделы' }).count(), 0)
    await page.locator('.mobile-admin-title').getByRole('button', { name: 'Назад' }).click()
    await page.locator('.mobile-admin-title').waitFor({ state: 'detached' })
    const back = new URL(page.url())
    assert.equal(back.pathname + back.search + back.hash, '/?from=test#top')
    assert.deepEqual(page.errors, [])
  })

  test('an admin who reloaded at /admin is sent to "/" in place of that entry', async () => {
    const page = await handheldPage('/')
    await signIn(page, admin)
    await page.waitForFunction(() => localStorage.getItem('zelta.profiles')?.includes('@'))
    await page.goto(`${stack.web.url}/admin`)
    await page.locator('.mobile-admin-title').waitFor()
    const entries = await historyLength(page)
    await page.locator('.mobile-admin-title').getByRole('button', { name: 'Назад' }).click()
    await page.locator('.conversation-sidebar').waitFor()
    assert.equal(new URL(page.url()).pathname, '/')
    assert.equal(await historyLength(page), entries)
    assert.deepEqual(page.errors, [])
  })

  // Each decision uses up the demo world's one request: a server of its own for each.
  for (const [decision, chatLeft] of [
    ['Принять', true],
    ['Заблокировать', false],
  ]) {
    test(`"${decision}" on a request leaves no dead history entries behind`, async () => {
      const chat = await startServer({ port: 0, seed: 'demo' })
      try {
        const page = await stack.newPage({
          path: '/',
          endpoint: chat.wsUrl,
          contextOptions: { viewport: HANDHELD, hasTouch: true, isMobile: true },
        })
        await signIn(page, demo)
        await page.locator('.personal-links').getByText('Запросы в контакты').click()
        await page.locator('.conversation-sidebar .conversation-item').first().click()
        await page.waitForFunction(() => window.history.state?.quilLayer === 'conversation')
        await page.getByRole('button', { name: decision }).click()
        if (chatLeft) {
          await page.locator('.chat-header-copy strong', { hasText: 'Вера Кузнецова' }).waitFor()
          await page.locator('.contact-request-view').waitFor({ state: 'detached' })
          await page.waitForFunction(() => window.history.state?.quilLayer === 'conversation')
          // The chat's entry is the only one: back closes it and stands on the first entry.
          await page.goBack()
          await page.locator('.conversation-sidebar').waitFor()
        } else {
          await page.locator('.tabs').waitFor()
        }
        await page.waitForFunction(() => !window.history.state?.quilLayer)
        await page.waitForTimeout(300)
        assert.equal(await layerOf(page), null)
        assert.equal(await page.locator('.sidebar-title strong').textContent(), 'Контакты')
        assert.deepEqual(page.errors, [])
      } finally {
        await chat.close()
      }
    })
  }
})
