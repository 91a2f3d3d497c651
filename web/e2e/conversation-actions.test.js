import { describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { demoAccounts, useStack } from './support/index.js'
import { DESKTOP, signIn } from './screens-support.js'

const { demo } = demoAccounts()
const stack = useStack()

const conversationOf = (slug) =>
  [...stack.chat.state.world.conversations.values()].find((c) => c.slug === slug)

async function openMenu(page, section, name) {
  await page.locator('.app-rail').getByRole('button', { name: section }).click()
  const sidebar = page.locator('.conversation-sidebar')
  await sidebar.getByText(name, { exact: true }).click()
  await page.locator('.chat-header-copy strong', { hasText: name }).waitFor()
  // The rows' menu is the context menu.
  await sidebar.getByText(name, { exact: true }).click({ button: 'right' })
}

describe('conversation actions in Chromium', () => {
  test('notifications of a group are switched off from its menu', async () => {
    const page = await stack.newPage({ path: '/', contextOptions: { viewport: DESKTOP } })
    await signIn(page, demo)
    await openMenu(page, 'Группы', 'Команда')
    await page.getByRole('menuitem', { name: 'Отключить уведомления' }).click()
    await stack.chat.control.waitForFrame((frame) => frame.type === 'mute_conversation')
    await page
      .locator('.conversation-sidebar')
      .getByText('Команда', { exact: true })
      .click({ button: 'right' })
    await page.getByRole('menuitem', { name: 'Включить уведомления' }).waitFor()
    assert.equal(conversationOf('team').muted.has(stack.chat.state.demo.demo.id), true)
    assert.deepEqual(page.errors, [])
  })

  test('leaving the open channel asks first and leaves it open as a preview', async () => {
    const page = await stack.newPage({ path: '/', contextOptions: { viewport: DESKTOP } })
    await signIn(page, demo)
    await openMenu(page, 'Каналы', 'Новости сервера')
    await page.getByRole('menuitem', { name: 'Отписаться' }).click()
    const box = page.locator('.el-message-box')
    await box.getByText('Отписаться от канала «Новости сервера»?', { exact: false }).waitFor()
    await box.getByRole('button', { name: 'Отписаться' }).click()
    await page.getByRole('button', { name: 'Подписаться на канал' }).waitFor()
    assert.equal(conversationOf('news').members.has(stack.chat.state.demo.demo.id), false)
    assert.equal(await page.locator('.chat-header-copy strong').textContent(), 'Новости сервера')
    assert.deepEqual(page.errors, [])
  })
})
