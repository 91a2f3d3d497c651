import { describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { demoAccounts, useStack } from './support/index.js'
import { DESKTOP, HANDHELD, historyLength, signIn } from './screens-support.js'

const { demo } = demoAccounts()
const stack = useStack()

describe('opening chats in Chromium', () => {
  test('sections switch from the rail and a contact opens as a chat', async () => {
    const page = await stack.newPage({ path: '/', contextOptions: { viewport: DESKTOP } })
    await signIn(page, demo)
    const rail = page.locator('.app-rail')
    const sidebar = page.locator('.conversation-sidebar')
    await rail.getByRole('button', { name: 'Группы' }).click()
    await sidebar.getByText('Команда', { exact: true }).waitFor()
    await rail.getByRole('button', { name: 'Каналы' }).click()
    await sidebar.getByText('Заметки демо').waitFor()
    await rail.getByRole('button', { name: 'Контакты' }).click()
    await sidebar.getByText('Анна Смирнова').click()
    await page.locator('.chat-header-copy strong', { hasText: 'Анна Смирнова' }).waitFor()
    assert.equal(
      await page.locator('.conversation-item.selected strong').textContent(),
      'Анна Смирнова',
    )
    assert.deepEqual(page.errors, [])
  })

  test('the back gesture on a handheld screen closes layers one at a time', async () => {
    const page = await stack.newPage({
      path: '/',
      contextOptions: { viewport: HANDHELD, hasTouch: true, isMobile: true },
    })
    await signIn(page, demo)
    const start = await historyLength(page)
    await page.locator('.tabs .tab-group').click()
    await page.locator('.conversation-sidebar').getByText('Команда', { exact: true }).click()
    await page.locator('.chat-header-copy strong', { hasText: 'Команда' }).waitFor()
    assert.equal(await page.getByRole('navigation', { name: 'Разделы' }).count(), 0)
    await page.locator('.chat-header-details-trigger').click()
    await page.waitForFunction(() => window.history.state?.quilLayer === 'detailsOpen')
    assert.equal(await historyLength(page), start + 2)

    await page.goBack()
    await page.waitForFunction(() => window.history.state?.quilLayer === 'conversation')
    assert.equal(await page.locator('.chat-header-copy strong').textContent(), 'Команда')
    await page.goBack()
    await page.locator('.conversation-sidebar').waitFor()
    assert.equal(await page.getByRole('navigation', { name: 'Разделы' }).isVisible(), true)
    assert.deepEqual(page.errors, [])
  })
})
