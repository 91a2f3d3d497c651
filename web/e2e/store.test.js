// The store in real Chromium, served from the sources by Vite: local storage,
// IndexedDB, WebCrypto and the WebSocket of the browser against the stand-in server.
import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { fileURLToPath } from 'node:url'
import { createServer } from 'vite'
import { demoAccounts, launchBrowser, startServer } from './support/index.js'

const WEB_ROOT = fileURLToPath(new URL('..', import.meta.url))
const { demo } = demoAccounts()

let chat
let vite
let browser
let pageUrl

before(async () => {
  chat = await startServer({ port: 0 })
  vite = await createServer({
    root: WEB_ROOT,
    server: { port: 0, host: '127.0.0.1' },
    logLevel: 'error',
  })
  await vite.listen()
  pageUrl = `${vite.resolvedUrls.local[0]}e2e/pages/store.html`
  browser = await launchBrowser()
})
after(async () => {
  await browser?.close()
  await vite?.close()
  await chat?.close()
})

// The page's store once its start-up (profiles, probes, automatic sign-in) has run.
async function started(page) {
  await page.waitForFunction(() => window.started)
  return page.evaluate(async () => {
    await window.started
    const { signedIn, startupRestoring, userId, password, savedProfiles, serverStatuses } =
      window.vm
    return {
      signedIn,
      startupRestoring,
      userId,
      password,
      savedProfiles: savedProfiles.map((p) => ({ ...p })),
      serverStatuses: { ...serverStatuses },
      storage: { ...localStorage },
    }
  })
}

describe('the store in Chromium', () => {
  test("an old client's password moves into the credential store and signs in at every start", async () => {
    const context = await browser.newContext()
    try {
      const page = await context.newPage()
      await page.goto(pageUrl)
      const empty = await started(page)
      assert.deepEqual(
        [empty.signedIn, empty.startupRestoring, empty.savedProfiles],
        [false, false, []],
      )

      // What an older client left behind: the last login with its password in the clear.
      await page.evaluate(
        ([endpoint, email, password]) => {
          localStorage.clear()
          Object.assign(localStorage, {
            'zelta.endpoint': endpoint,
            'zelta.email': email,
            'zelta.password': password,
            'zelta.name': 'Демо',
          })
        },
        [chat.wsUrl, demo.email, demo.password],
      )
      await page.reload()
      const migrated = await started(page)
      assert.equal(migrated.signedIn, true)
      assert.equal(migrated.userId, chat.state.demo.demo.id)
      assert.equal(migrated.storage['zelta.password'], undefined)
      assert.ok(!JSON.stringify(migrated.storage).includes(demo.password))
      assert.deepEqual(JSON.parse(migrated.storage['zelta.profiles']), [
        { endpoint: chat.wsUrl, email: demo.email, name: demo.name },
      ])
      const identity = `${chat.wsUrl}\n${demo.email}`
      assert.deepEqual(migrated.serverStatuses, { [identity]: true })

      // A later start finds the password only in the credential store.
      await page.reload()
      const again = await started(page)
      assert.deepEqual([again.signedIn, again.password], [true, demo.password])
      assert.equal(chat.control.framesOf('login').length, 2)
    } finally {
      await context.close()
    }
  })

  test('a wrong password at start turns automatic sign-in off', async () => {
    const context = await browser.newContext()
    try {
      const page = await context.newPage()
      await page.goto(pageUrl)
      await started(page)
      await page.evaluate(
        ([endpoint, email]) => {
          localStorage.clear()
          Object.assign(localStorage, {
            'zelta.endpoint': endpoint,
            'zelta.email': email,
            'zelta.password': 'not-the-password',
          })
        },
        [chat.wsUrl, demo.email],
      )
      await page.reload()
      const state = await started(page)
      assert.deepEqual([state.signedIn, state.startupRestoring], [false, false])
      assert.equal(state.storage['zelta.autoLogin'], 'false')
      const status = await page.evaluate(() => window.vm.connectionStatus)
      assert.equal(status, 'Неверный email или пароль')
    } finally {
      await context.close()
    }
  })
})
