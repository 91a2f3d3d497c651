// What every browser test needs: the stand-in chat server, the built client on
// a local port and Chromium, all on ephemeral ports.
import { after, afterEach, before } from 'node:test'
import { startServer } from '../../../testing/chat-server/src/server.js'
import { demoAccounts } from '../../../testing/chat-server/src/seed.js'
import { launchBrowser } from './browser.js'
import { serveDist } from './static-server.js'

export { demoAccounts, launchBrowser, serveDist, startServer }

// The key under which the client keeps its last server address.
export const ENDPOINT_KEY = 'zelta.endpoint'

export async function startStack({ seed = 'demo', browser: browserOptions } = {}) {
  const chat = await startServer({ port: 0, seed })
  let web
  let browser
  try {
    web = await serveDist()
    browser = await launchBrowser(browserOptions)
  } catch (error) {
    // A half-started stack would keep the test process alive for ever.
    await web?.close()
    await chat.close()
    throw error
  }
  const contexts = new Set()

  return {
    chat,
    web,
    browser,
    // A page in a fresh profile that knows the chat server's address before the
    // client starts (as if the user had connected to it before). `path` is
    // opened when given.
    async newPage({ path, endpoint = chat.wsUrl, contextOptions } = {}) {
      const context = await browser.newContext(contextOptions)
      contexts.add(context)
      await context.addInitScript(
        ([key, value]) => {
          if (value && localStorage.getItem(key) === null) localStorage.setItem(key, value)
        },
        [ENDPOINT_KEY, endpoint],
      )
      const page = await context.newPage()
      page.errors = []
      page.on('pageerror', (error) => page.errors.push(error))
      if (path !== undefined) await page.goto(web.url + path)
      return page
    },
    async close() {
      for (const context of contexts) await context.close().catch(() => {})
      await browser.close()
      await web.close()
      await chat.close()
    },
  }
}

// Starts one stack for the test file and stops it afterwards; the returned
// object is filled in before the first test runs. Server scripting is undone
// after each test.
export function useStack(options) {
  const stack = {}
  before(async () => Object.assign(stack, await startStack(options)))
  afterEach(() => stack.chat?.control.reset())
  after(() => stack.close?.())
  return stack
}
