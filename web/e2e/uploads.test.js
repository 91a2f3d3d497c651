// Uploads in Chromium go through XMLHttpRequest against the stand-in server: a
// stalled one is given up after the idle limit, a slow one that keeps moving
// is not, however long it takes in all.
import { after, afterEach, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { addContacts, directBetween } from '../../testing/chat-server/src/world.js'
import { demoAccounts, launchBrowser, startServer } from './support/index.js'
import { servePages } from './support/pages.js'

const { demo } = demoAccounts()
// Short for the test; the trickle below drains the socket buffers (a few MB
// on this loopback) well within it.
const IDLE_MS = 2000
const MB = 1024 * 1024

let chat
let pages
let browser
let page
let direct

before(async () => {
  ;[chat, pages, browser] = await Promise.all([
    startServer({ port: 0 }),
    servePages(),
    launchBrowser(),
  ])
  const { demo: me, admin } = chat.state.demo
  addContacts(chat.state, me.id, admin.id)
  direct = directBetween(chat.state, me.id, admin.id)
  page = await browser.newPage()
  page.errors = []
  page.on('pageerror', (error) => page.errors.push(error))
  await page.goto(`${pages.url}/e2e/pages/upload.html?idle=${IDLE_MS}`)
  await page.waitForFunction(() => window.vm)
  await page.evaluate(
    async ({ endpoint, email, password, conversationId }) => {
      await window.vm.ready
      Object.assign(window.vm, { endpoint, email, password })
      await window.vm.connect()
      if (!(await window.vm.authenticate('login'))) throw new Error('sign-in failed')
      window.vm.selected = { id: conversationId, kind: 'direct' }
    },
    { endpoint: chat.wsUrl, ...demo, conversationId: direct.id },
  )
})
afterEach(() => {
  chat.control.reset()
  chat.control.clearLog()
  assert.deepEqual(page.errors, [])
})
after(async () => {
  await browser?.close()
  await pages?.close()
  await chat?.close()
})

// Sends `text` with a picked file of `size` zero bytes (kept in the tray from
// an earlier send when `size` is null); resolves with what the send left and
// how many upload requests it aborted.
function send(text, size) {
  return page.evaluate(
    async ({ text, size }) => {
      const { vm } = window
      window.aborted = 0
      if (size !== null) {
        vm.pendingFiles = []
        const file = new File([new Uint8Array(size)], 'запись.bin', { type: 'video/mp4' })
        vm.pendingFiles.push({ file, forceImage: false, separateMessage: false })
      }
      vm.messages = []
      vm.draft = text
      const started = performance.now()
      await vm.send()
      const [row] = vm.messages
      return {
        elapsed: performance.now() - started,
        row: {
          body: row.body,
          status: row.status,
          failure: row.failure_text,
          files: row.attachments?.map((entry) => [entry.file_name, entry.size_bytes]),
        },
        pending: vm.pendingFiles.map((entry) => entry.file.size),
        busy: vm.busy,
        aborted: window.aborted,
      }
    },
    { text, size },
  )
}

const storedSizes = () => [...(chat.state.uploads?.values() ?? [])].map((u) => u.bytes.length)

describe('uploads in Chromium', () => {
  test('an upload the server stops reading fails after the idle limit; the next send goes through', async () => {
    chat.control.breakNextHttp('POST', '/media/upload', { stall: true })
    const before = storedSizes().length
    // More than the socket buffers take: the body itself stops moving.
    const stalled = await send('не дойдёт', 12 * MB)
    assert.ok(stalled.elapsed >= IDLE_MS, `gave up after ${stalled.elapsed} ms`)
    assert.deepEqual(
      [stalled.row, stalled.pending, stalled.busy, stalled.aborted],
      [
        {
          body: 'не дойдёт',
          status: 'failed',
          failure: 'Не удалось загрузить файл',
          files: [['запись.bin', 12 * MB]],
        },
        [12 * MB],
        false,
        1,
      ],
    )
    assert.equal(chat.control.framesOf('send_message').length, 0)

    const again = await send('дойдёт', null)
    assert.equal(again.row.status, undefined)
    assert.deepEqual(again.row.files, [['запись.bin', 12 * MB]])
    assert.deepEqual([again.pending, again.busy, again.aborted], [[], false, 0])
    assert.deepEqual(storedSizes().slice(before), [12 * MB])
  })

  test('a slow upload that keeps moving outlasts the idle limit and is delivered', async () => {
    // About 6 MB/s: twenty megabytes take some three seconds in all.
    chat.control.breakNextHttp('POST', '/media/upload', {
      trickle: { bytes: 128 * 1024, every: 20 },
    })
    const slow = await send('медленно, но верно', 20 * MB)
    assert.ok(slow.elapsed > IDLE_MS, `took only ${slow.elapsed} ms`)
    assert.equal(slow.row.status, undefined)
    assert.deepEqual(slow.row.files, [['запись.bin', 20 * MB]])
    assert.deepEqual([slow.pending, slow.busy, slow.aborted], [[], false, 0])
  })
})
