// Pictures picked as pictures, re-encoded by Chromium's own decoders and canvas
// and uploaded to the stand-in server.
import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { fileURLToPath } from 'node:url'
import { createServer } from 'vite'
import { addContacts, directBetween } from '../../testing/chat-server/src/world.js'
import { demoAccounts, launchBrowser, startServer } from './support/index.js'

const WEB_ROOT = fileURLToPath(new URL('..', import.meta.url))
const { demo } = demoAccounts()

let chat
let vite
let browser
let page
let direct

before(async () => {
  chat = await startServer({ port: 0 })
  const { demo: me, admin } = chat.state.demo
  addContacts(chat.state, me.id, admin.id)
  direct = directBetween(chat.state, me.id, admin.id)
  vite = await createServer({
    root: WEB_ROOT,
    server: { port: 0, host: '127.0.0.1' },
    logLevel: 'error',
  })
  await vite.listen()
  browser = await launchBrowser()
  page = await browser.newPage()
  await page.goto(`${vite.resolvedUrls.local[0]}e2e/pages/store.html`)
  await page.waitForFunction(() => window.started)
  await page.evaluate(
    async ([endpoint, email, password]) => {
      await window.started
      Object.assign(window.vm, { endpoint, email, password })
      await window.vm.connect()
      if (!(await window.vm.authenticate('login'))) throw new Error('sign-in failed')
    },
    [chat.wsUrl, demo.email, demo.password],
  )
})
after(async () => {
  await browser?.close()
  await vite?.close()
  await chat?.close()
})

const svg = (attributes, inside = '<rect width="100%" height="100%" fill="#046D72"/>') =>
  `<svg xmlns="http://www.w3.org/2000/svg" ${attributes}>${inside}</svg>`

// Sends one picked picture with the picture button's flags; the page builds the
// file (`png` draws one of that size, anything else is taken as SVG text).
function sendPicture(name, source) {
  return page.evaluate(
    async ([conversationId, name, source]) => {
      const { vm } = window
      let file
      if (source.png) {
        const canvas = new OffscreenCanvas(source.png[0], source.png[1])
        canvas.getContext('2d').fillRect(0, 0, 10, 10)
        file = new File([await canvas.convertToBlob()], name, { type: 'image/png' })
      } else file = new File([source.svg], name, { type: 'image/svg+xml' })
      vm.selected = { id: conversationId, kind: 'direct' }
      vm.messages = []
      vm.pendingFiles = [{ file, forceImage: true, separateMessage: false }]
      await vm.send()
      const [row] = vm.messages
      return { status: row.status, failure: row.failure_text, pending: vm.pendingFiles.length }
    },
    [direct.id, name, source],
  )
}

// The size Chromium decodes the uploaded bytes at.
const decodedSize = (bytes, type) =>
  page.evaluate(
    async ([data, type]) => {
      const bitmap = await createImageBitmap(new Blob([new Uint8Array(data)], { type }))
      return [bitmap.width, bitmap.height]
    },
    [[...bytes], type],
  )

describe('pictures picked as pictures in Chromium', () => {
  for (const [label, name, source, sent, size] of [
    ['a large photo is scaled', 'фото.png', { png: [4000, 3000] }, 'фото.webp', [1000, 750]],
    ['a small photo keeps its size', 'малое.png', { png: [640, 480] }, 'малое.webp', [640, 480]],
    [
      'an SVG is drawn at its own size, scaled',
      'схема.svg',
      { svg: svg('width="4000" height="2000"') },
      'схема.webp',
      [1000, 500],
    ],
    [
      // No width or height: the browser's default height in the view box's proportions.
      'an SVG with only a view box is drawn at the default size',
      'значок.svg',
      { svg: svg('viewBox="0 0 48 48"') },
      'значок.webp',
      [150, 150],
    ],
  ]) {
    test(`${label}: uploaded as WebP`, async () => {
      const before = chat.state.uploads?.size ?? 0
      const outcome = await sendPicture(name, source)
      assert.deepEqual(outcome, { status: undefined, failure: undefined, pending: 0 })
      assert.equal(chat.state.uploads.size, before + 1)
      const stored = [...chat.state.uploads.values()].at(-1)
      assert.deepEqual([stored.name, stored.type], [sent, 'image/webp'])
      assert.equal(stored.bytes.subarray(8, 12).toString(), 'WEBP')
      assert.deepEqual(await decodedSize(stored.bytes, stored.type), size)
    })
  }

  for (const [label, source] of [
    [
      // Outside content taints the canvas, so nothing can be read back from it.
      'an SVG with embedded HTML',
      {
        svg: svg(
          'width="40" height="20"',
          '<foreignObject width="40" height="20"><p xmlns="http://www.w3.org/1999/xhtml">x</p></foreignObject>',
        ),
      },
    ],
    ['a file that is no picture', { svg: 'not a picture' }],
  ]) {
    test(`${label} fails with the upload text and stays picked`, async () => {
      const before = chat.state.uploads?.size ?? 0
      const outcome = await sendPicture('рисунок.svg', source)
      assert.deepEqual(outcome, {
        status: 'failed',
        failure: 'Не удалось загрузить файл',
        pending: 1,
      })
      assert.equal(chat.state.uploads?.size ?? 0, before)
    })
  }
})
