// Long conversations in Chromium with the real timeline: rows far from the view
// are shells holding their place, and the view still opens, pages back and
// jumps exactly while their content comes and goes.
import { after, afterEach, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { rm } from 'node:fs/promises'
import { createRequire } from 'node:module'
import { fileURLToPath } from 'node:url'
import { startServer } from '../../testing/chat-server/src/server.js'
import { demoAccounts } from '../../testing/chat-server/src/seed.js'
import { nextId } from '../../testing/chat-server/src/state.js'
import { addMessage, createConversation } from '../../testing/chat-server/src/world.js'
import { attachmentOf, uploads } from '../../testing/chat-server/src/handlers/40-media.js'
import { buildBarePage } from './support/bare-page.js'
import { launchBrowser } from './support/browser.js'
import { serveDist } from './support/static-server.js'

const PAGE_DIR = fileURLToPath(new URL('./timeline-page', import.meta.url))
const sharp = createRequire(import.meta.url)('sharp')
const { demo } = demoAccounts()

let outDir, web, browser, chat, context

before(async () => {
  outDir = await buildBarePage(PAGE_DIR)
  ;[web, chat, browser] = await Promise.all([
    serveDist({ root: outDir }),
    startServer({ port: 0 }),
    launchBrowser(),
  ])
})
afterEach(async () => {
  await context?.close()
  context = null
  chat.control.reset()
})
after(async () => {
  await browser?.close()
  await chat?.close()
  await web?.close()
  if (outDir) await rm(outDir, { recursive: true, force: true })
})

async function picture(ownerId) {
  const bytes = await sharp({
    create: { width: 600, height: 400, channels: 3, background: '#4a8' },
  })
    .webp()
    .toBuffer()
  const upload = {
    id: nextId(chat.state, 'upload'),
    ownerId,
    name: 'озеро.webp',
    type: 'image/webp',
    bytes,
    purpose: '',
  }
  uploads(chat.state).set(upload.id, upload)
  return attachmentOf(upload)
}

// `count` messages of two members, every fifth with the same picture (unless
// `pictures` is false), the others texts of varying length.
async function conversation(count, { pictures = true } = {}) {
  const { state } = chat
  const me = state.demo.demo
  const other = state.demo.admin
  const group = createConversation(state, {
    kind: 'group',
    name: `Длинный ${Date.now()}`,
    ownerId: me.id,
    members: [other.id],
  })
  const shared = await picture(other.id)
  const start = Date.now() - count * 60_000
  const messages = []
  for (let i = 0; i < count; i += 1) {
    messages.push(
      addMessage(state, {
        conversation_id: group.id,
        sender_id: i % 3 === 0 ? me.id : other.id,
        body: `Сообщение ${i} ${'слово '.repeat(1 + ((i * 7) % 40))}`,
        attachments: pictures && i % 5 === 0 ? [shared] : [],
        created_at: new Date(start + i * 60_000).toISOString(),
      }),
    )
  }
  return { group, messages, picturePath: shared.url }
}

async function open(group) {
  context = await browser.newContext({ viewport: { width: 800, height: 600 } })
  const page = await context.newPage()
  // The first row starting in the view, from the timeline's top: a row across
  // the top edge may grow out of sight above it.
  await page.addInitScript(() => {
    window.firstRowInView = () => {
      const top = document.querySelector('.timeline').getBoundingClientRect().top
      const row = [...document.querySelectorAll('.message-row')].find(
        (entry) => entry.getBoundingClientRect().top >= top,
      )
      return row && { id: row.id, top: row.getBoundingClientRect().top - top }
    }
  })
  page.errors = []
  page.on('pageerror', (error) => page.errors.push(error))
  const query = new URLSearchParams({
    endpoint: chat.wsUrl,
    email: demo.email,
    password: demo.password,
  })
  await page.goto(`${web.url}/?${query}`)
  await page.waitForFunction(() => window.ready === true)
  await page.evaluate((id) => window.openConversation(id), group.id)
  await settled(page)
  return page
}

// Waits until no row has changed its content or height for a few frames.
const settled = (page) =>
  page.evaluate(
    () =>
      new Promise((resolve) => {
        let last = ''
        let quiet = 0
        const look = () => {
          const timeline = document.querySelector('.timeline')
          const now = [
            timeline.scrollTop,
            timeline.scrollHeight,
            document.querySelectorAll('.message-row-shell').length,
            document.querySelectorAll('.message-image-single img').length,
          ].join()
          quiet = now === last ? quiet + 1 : 0
          last = now
          if (quiet >= 6) resolve()
          else requestAnimationFrame(() => setTimeout(look, 10))
        }
        look()
      }),
  )

const layout = (page) =>
  page.evaluate(() => {
    const timeline = document.querySelector('.timeline')
    const rows = [...timeline.querySelectorAll('.message-row')]
    return {
      ids: rows.map((row) => row.id),
      shells: rows.filter((row) => row.classList.contains('message-row-shell')).length,
      distance: timeline.scrollHeight - timeline.scrollTop - timeline.clientHeight,
      first: window.firstRowInView(),
      expected: window.vm.messages.map((message) => `message-${message.id}`),
    }
  })

const offCentre = (page, id) =>
  page.evaluate((rowId) => {
    const timeline = document.querySelector('.timeline')
    const box = timeline.getBoundingClientRect()
    const row = document.getElementById(rowId).getBoundingClientRect()
    return row.top + row.height / 2 - (box.top + timeline.clientHeight / 2)
  }, id)

describe('rows far from the view', () => {
  test('are shells in order, and the view opens at the bottom exactly', async () => {
    const { group } = await conversation(100)
    const page = await open(group)
    const seen = await layout(page)
    assert.deepEqual(seen.ids, seen.expected)
    assert.ok(seen.shells > 30, `${seen.shells} shells of 100`)
    assert.ok(seen.distance < 1, `${seen.distance} px from the bottom`)
    assert.deepEqual(page.errors, [])
  })

  test('get their content near the view and keep their height when they lose it', async () => {
    const { group } = await conversation(100)
    const page = await open(group)
    // The heights of the drawn rows at the bottom, then scroll to the top and back.
    const drawn = () =>
      page.evaluate(() =>
        Object.fromEntries(
          [...document.querySelectorAll('.message-row:not(.message-row-shell)')].map((row) => [
            row.id,
            row.getBoundingClientRect().height,
          ]),
        ),
      )
    const before = await drawn()
    await page.evaluate(() => (document.querySelector('.timeline').scrollTop = 0))
    await settled(page)
    const top = await layout(page)
    assert.equal(top.first.id, top.expected[0])
    const shellHeights = await page.evaluate(
      (ids) => ids.map((id) => document.getElementById(id)),
      Object.keys(before),
    )
    assert.ok(shellHeights.length > 0)
    const now = await page.evaluate(
      (ids) =>
        ids.map((id) => {
          const row = document.getElementById(id)
          return [row.classList.contains('message-row-shell'), row.getBoundingClientRect().height]
        }),
      Object.keys(before),
    )
    assert.ok(
      now.some(([shell]) => shell),
      'the rows at the bottom became shells',
    )
    Object.values(before).forEach((height, i) => {
      assert.ok(
        Math.abs(now[i][1] - height) < 0.5,
        `${Object.keys(before)[i]}: ${height} -> ${now[i][1]}`,
      )
    })
    assert.deepEqual(page.errors, [])
  })

  test('above the view get their content without moving what is in view', async () => {
    const { group } = await conversation(100)
    const page = await open(group)
    for (const step of [700, 700, 700, 700]) {
      // Measured before the next frame can draw anything.
      const before = await page.evaluate((by) => {
        document.querySelector('.timeline').scrollTop -= by
        return window.firstRowInView()
      }, step)
      await settled(page)
      const after = (await layout(page)).first
      assert.equal(after.id, before.id)
      assert.ok(Math.abs(after.top - before.top) <= 1, `${before.top} -> ${after.top}`)
    }
    assert.deepEqual(page.errors, [])
  })

  test('paging back keeps the row at the top where it was', async () => {
    const { group } = await conversation(250)
    const page = await open(group)
    await page.evaluate(() => (document.querySelector('.timeline').scrollTop -= 900))
    await settled(page)
    const before = await page.evaluate(() => window.firstRowInView())
    await page.evaluate(() => window.vm.loadOlder())
    await settled(page)
    const after = await layout(page)
    assert.equal(after.expected.length, 200)
    assert.deepEqual(after.ids, after.expected)
    assert.equal(after.first.id, before.id)
    assert.ok(Math.abs(after.first.top - before.top) <= 1, `${before.top} -> ${after.first.top}`)
    assert.deepEqual(page.errors, [])
  })

  test('the last-read row opens centred', async () => {
    // Pictures arriving in rows above it would push it down: a text-only chat.
    const { group, messages } = await conversation(100, { pictures: false })
    const read = messages[40]
    group.readBy.set(chat.state.demo.demo.id, read.id)
    const page = await open(group)
    const off = await offCentre(page, `message-${read.id}`)
    assert.ok(Math.abs(off) <= 1, `${off} px off the centre`)
    assert.equal(await page.evaluate(() => window.vm.preserveBottomPosition), false)
  })

  test('a jump to a far shell row centres it', async () => {
    const { group, messages } = await conversation(300)
    const page = await open(group)
    await page.evaluate(async () => {
      while (window.vm.hasOlder) await window.vm.loadOlder()
    })
    await settled(page)
    const target = `message-${messages[12].id}`
    assert.ok(
      await page.evaluate(
        (id) => document.getElementById(id).classList.contains('message-row-shell'),
        target,
      ),
    )
    await page.evaluate((id) => window.vm.jumpToMessage(id), messages[12].id)
    await page.waitForTimeout(300)
    await settled(page)
    const off = await offCentre(page, target)
    assert.ok(Math.abs(off) <= 1, `${off} px off the centre`)
    assert.deepEqual(page.errors, [])
  })

  test('download a picture shown in many rows once, and only for drawn rows', async () => {
    const { group, picturePath } = await conversation(100)
    chat.control.clearLog()
    const page = await open(group)
    // Up to where two rows with the picture are near the view; they get their
    // content when the page is idle.
    await page.evaluate(() => (document.querySelector('.timeline').scrollTop -= 700))
    await settled(page)
    await page.waitForFunction(() => {
      const pictures = [...document.querySelectorAll('.message-image-single img')]
      return pictures.length >= 2 && pictures.every((picture) => picture.complete)
    })
    const downloads = () =>
      chat.control.http.filter((entry) => entry.method === 'GET' && entry.path === picturePath)
        .length
    const shown = await page.evaluate(
      () => document.querySelectorAll('.message-image-single').length,
    )
    assert.ok(shown >= 2, `${shown} pictures drawn`)
    assert.equal(downloads(), 1)
    assert.deepEqual(page.errors, [])
  })
})

describe('scrolling up with the mouse wheel', () => {
  test('leaves the view where the user scrolled it while rows mount', async () => {
    const { group } = await conversation(250)
    const page = await open(group)
    const box = await page.locator('.timeline').boundingBox()
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2)
    // Steps closer together than rows take to mount and pictures to arrive.
    for (let step = 0; step < 10; step += 1) {
      await page.mouse.wheel(0, -250)
      await page.waitForTimeout(40)
      const { distance } = await layout(page)
      assert.ok(distance > 100 + step * 150, `step ${step}: ${distance} px from the bottom`)
    }
    await settled(page)
    const left = await layout(page)
    assert.ok(left.distance > 1500, `${left.distance} px from the bottom`)
    // Later size changes (pictures, shells) must not take it back either.
    await page.waitForTimeout(500)
    await settled(page)
    const later = await layout(page)
    assert.equal(later.first.id, left.first.id)
    assert.ok(
      Math.abs(later.first.top - left.first.top) <= 1,
      `${left.first.top} -> ${later.first.top}`,
    )
    assert.deepEqual(page.errors, [])
  })
})
