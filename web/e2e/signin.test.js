import { describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { demoAccounts, useStack } from './support/index.js'

const { demo } = demoAccounts()
const stack = useStack()

async function signIn(page, { email, password }) {
  await page.locator('input[name=email]').fill(email)
  await page.locator('input[name=password]').fill(password)
  await page.getByRole('button', { name: 'Войти' }).click()
}

describe('sign-in in Chromium', () => {
  test('the built page signs in to the stand-in server and loads the profile', async () => {
    const page = await stack.newPage({ path: '/' })
    assert.equal(await page.locator('input[name=endpoint]').inputValue(), stack.chat.wsUrl)
    await signIn(page, demo)
    await page.getByRole('status').getByText(`Вы вошли как ${demo.name}`).waitFor()

    const [login] = stack.chat.control.framesOf('login')
    assert.equal(
      login.text,
      `{"token":"","email":"${demo.email}","password":"${demo.password}","name":"","id":"web-1","type":"login"}`,
    )
    const [profile] = stack.chat.control.framesOf('profile')
    const session = [...stack.chat.state.sessions.values()].at(-1)
    assert.equal(profile.text, `{"token":"${session.token}","id":"web-2","type":"profile"}`)
    assert.equal(session.userId, stack.chat.state.demo.demo.id)
    assert.deepEqual(page.errors, [])
  })

  test('a wrong password shows the server error text', async () => {
    const page = await stack.newPage({ path: '/' })
    await signIn(page, { email: demo.email, password: 'not-the-password' })
    await page.getByRole('status').getByText('Неверный email или пароль').waitFor()
  })

  test("the client's own paths survive a reload", async () => {
    const page = await stack.newPage({ path: '/admin' })
    await page.reload()
    await page.getByRole('button', { name: 'Войти' }).waitFor()
  })
})
