import { describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { demoAccounts, useStack } from './support/index.js'
import { signIn } from './screens-support.js'

const { demo } = demoAccounts()
const stack = useStack()

describe('sign-in in Chromium', () => {
  test('the built page signs in to the stand-in server and loads the profile', async () => {
    const page = await stack.newPage({ path: '/' })
    assert.equal(await page.locator('.connect-endpoint input').inputValue(), stack.chat.wsUrl)
    await signIn(page, demo)
    await page.locator('.chat-header-copy strong', { hasText: 'Общая лента' }).waitFor()

    const [login] = stack.chat.control.framesOf('login')
    const { id, ...frame } = login.frame
    assert.deepEqual(frame, {
      token: '',
      email: demo.email,
      password: demo.password,
      name: '',
      type: 'login',
    })
    assert.match(id, /^web-\d+$/)
    const session = [...stack.chat.state.sessions.values()].at(-1)
    const [profile] = stack.chat.control.framesOf('profile')
    assert.equal(profile.frame.token, session.token)
    assert.equal(session.userId, stack.chat.state.demo.demo.id)
    assert.deepEqual(page.errors, [])
  })

  test('a wrong password shows the server error text', async () => {
    const page = await stack.newPage({ path: '/' })
    stack.chat.control.clearLog()
    await page.getByRole('button', { name: 'Подключиться' }).click()
    const dialog = page.getByRole('dialog', { name: /^Вход в / })
    await dialog.getByLabel('Электронная почта').fill(demo.email)
    await dialog.getByLabel('Пароль', { exact: true }).fill('not-the-password')
    await dialog.getByLabel('Пароль', { exact: true }).press('Enter')
    await page.locator('.connect-hint', { hasText: 'Неверный email или пароль' }).waitFor()
    assert.equal(stack.chat.control.framesOf('login').length, 1)
  })

  test('the sign-in dialog stays open on a click beside it and closes on Escape', async () => {
    const page = await stack.newPage({ path: '/' })
    await page.getByRole('button', { name: 'Подключиться' }).click()
    const dialog = page.getByRole('dialog', { name: /^Вход в / })
    await dialog.waitFor()
    await page.mouse.click(5, 5)
    assert.equal(await dialog.isVisible(), true)
    await page.keyboard.press('Escape')
    await dialog.waitFor({ state: 'hidden' })
    assert.equal(await page.locator('.connect-login-fields').count(), 0)
  })

  test("the client's own paths survive a reload", async () => {
    const page = await stack.newPage({ path: '/admin' })
    await page.reload()
    await page.getByRole('button', { name: 'Подключиться' }).waitFor()
  })
})
