// The reading position in real Chromium layout: paging back, centring the
// last-read row, following the bottom and reporting what was read.
import { after, afterEach, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { demoAccounts, launchBrowser, startServer } from './support/index.js'
import { servePages } from './support/pages.js'

const { demo } = demoAccounts()
let chat
let pages
let browser
let context

before(async () => {
  ;[chat, pages, browser] = await Promise.all([
    startServer({ port: 0 }),
    servePages(),
    launchBrowser(),
  ])
})
afterEach(async () => {
  await context?.close()
  chat.control.reset()
  chat.control.clearLog()
})
after(async () => {
  await browser?.close()
  await pages?.close()
  await chat?.close()
})

// The fixture page, signed in as the demo user, with `slug`'s conversation open.
async function openPage(open) {
  context = await browser.newContext({ viewport: { width: 600, height: 500 } })
  const page = await context.newPage()
  page.errors = []
  page.on('pageerror', (error) => page.errors.push(error))
  await page.goto(`${pages.url}/e2e/pages/timeline.html`)
  await page.waitForFunction(() => window.vm)
  await page.evaluate(
    async ({ endpoint, email, password }) => {
      await window.vm.ready
      Object.assign(window.vm, { endpoint, email, password })
      await window.vm.connect()
      if (!(await window.vm.authenticate('login'))) throw new Error('sign-in failed')
    },
    { endpoint: chat.wsUrl, ...demo },
  )
  await page.waitForFunction(() => !window.vm.historyLoading)
  if (open) {
    await page.evaluate(open)
    await page.waitForFunction(() => !window.vm.historyLoading && window.vm.messages.length)
  }
  return page
}

const openArchive = async () => {
  window.vm.selectSection('group')
  await window.vm.selectConversation(window.vm.conversations.find((c) => c.slug === 'archive'))
}

// Offsets from the timeline's top of the first row in view, after `when` settles.
const firstRowInView = () => {
  const timeline = document.querySelector('.timeline')
  const top = timeline.getBoundingClientRect().top
  const row = [...timeline.querySelectorAll('.message-row')].find(
    (r) => r.getBoundingClientRect().bottom > top,
  )
  return { id: row.id, top: row.getBoundingClientRect().top - top }
}

const frame = (page) =>
  page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve))))

async function scrollTo(page, offset) {
  await page.evaluate((value) => {
    const timeline = document.querySelector('.timeline')
    timeline.scrollTop = value
    timeline.dispatchEvent(new Event('scroll'))
  }, offset)
  await frame(page)
  await frame(page)
}

// Leaves `distance` px between the timeline's bottom and the end of its content.
async function scrollToDistance(page, distance) {
  await page.evaluate((d) => {
    const t = document.querySelector('.timeline')
    t.scrollTop = t.scrollHeight - t.clientHeight - d
    t.dispatchEvent(new Event('scroll'))
  }, distance)
  await frame(page)
}

// Resolves once the row of `id` sits in the middle of the timeline (smooth scrolls take a while).
const centred = (page, id) =>
  page.waitForFunction((messageId) => {
    const timeline = document.querySelector('.timeline')
    const box = timeline.getBoundingClientRect()
    const row = document.getElementById(`message-${messageId}`).getBoundingClientRect()
    return Math.abs(row.top + row.height / 2 - (box.top + timeline.clientHeight / 2)) <= 1
  }, id)

const archive = () => chat.state.demo.archive
const archiveMessage = (n) => chat.state.world.byConversation.get(archive().id)[n - 1]
const markReads = () => chat.control.framesOf('mark_read').map((entry) => entry.frame)

describe('paging back', () => {
  for (const offset of [0, 37, 260]) {
    test(`the row at the top stays at the same pixel position (scrolled to ${offset} px)`, async () => {
      const page = await openPage(openArchive)
      await scrollTo(page, offset)
      const before = await page.evaluate(firstRowInView)
      await page.evaluate(() => window.vm.loadOlder())
      await frame(page)
      const after = await page.evaluate(firstRowInView)
      assert.equal(await page.evaluate(() => window.vm.messages.length), 200)
      assert.equal(after.id, before.id)
      assert.ok(Math.abs(after.top - before.top) <= 0.5, `${before.top} -> ${after.top}`)
      assert.ok(await page.evaluate(() => document.querySelector('.timeline').scrollTop > 1000))
      assert.deepEqual(page.errors, [])
    })
  }
})

describe('opening at the reading position', () => {
  test('the last-read row is centred and the view does not stick to the bottom', async () => {
    chat.state.demo.archive.readBy.set(chat.state.demo.demo.id, archiveMessage(380).id)
    const page = await openPage(openArchive)
    await frame(page)
    const placed = await page.evaluate((id) => {
      const timeline = document.querySelector('.timeline')
      const box = timeline.getBoundingClientRect()
      const row = document.getElementById(`message-${id}`).getBoundingClientRect()
      return {
        rowCentre: row.top + row.height / 2,
        centre: box.top + timeline.clientHeight / 2,
        stuck: window.vm.preserveBottomPosition,
        anchor: window.vm.readAnchorId,
      }
    }, archiveMessage(380).id)
    assert.ok(Math.abs(placed.rowCentre - placed.centre) <= 1, JSON.stringify(placed))
    assert.equal(placed.stuck, false)
    assert.match(placed.anchor, /^message-\d+$/)
  })

  test('a chat read to its newest message opens at the bottom', async () => {
    chat.state.demo.archive.readBy.set(chat.state.demo.demo.id, archiveMessage(420).id)
    const page = await openPage(openArchive)
    await frame(page)
    const state = await page.evaluate(() => {
      const t = document.querySelector('.timeline')
      return {
        distance: t.scrollHeight - t.scrollTop - t.clientHeight,
        stuck: window.vm.preserveBottomPosition,
      }
    })
    assert.ok(state.distance < 1, JSON.stringify(state))
    assert.equal(state.stuck, true)
  })

  test('a tag view opens at the top and never reports a read position', async () => {
    const page = await openPage(() =>
      window.vm.selectConversation({ id: 'tag:архив', kind: 'tag', name: '#архив', tag: 'архив' }),
    )
    await scrollTo(page, 300)
    await scrollTo(page, 0)
    assert.equal(await page.evaluate(() => document.querySelector('.timeline').scrollTop), 0)
    assert.deepEqual(markReads(), [])
  })
})

describe('the bottom of the timeline', () => {
  test('stick and the scroll-down button switch at 48 px', async () => {
    chat.state.demo.archive.readBy.set(chat.state.demo.demo.id, archiveMessage(420).id)
    const page = await openPage(openArchive)
    const cases = [
      [47, true, false],
      [48, false, false],
      [49, false, true],
    ]
    for (const [distance, stuck, button] of cases) {
      await scrollToDistance(page, distance)
      const seen = await page.evaluate(() => [
        window.vm.preserveBottomPosition,
        window.vm.showScrollDown,
      ])
      assert.deepEqual(seen, [stuck, button], `${distance} px from the bottom`)
    }
  })

  test('a new message scrolls down from 79 px, not from 100 px', async () => {
    chat.state.demo.archive.readBy.set(chat.state.demo.demo.id, archiveMessage(420).id)
    const page = await openPage(openArchive)
    const userId = chat.state.demo.demo.id
    let next = 990000
    for (const [distance, follows] of [
      [100, false],
      [79, true],
    ]) {
      await scrollToDistance(page, distance)
      next += 1
      chat.control.push(userId, 'message', {
        id: next,
        conversation_id: archive().id,
        sender_id: chat.state.demo.anna.id,
        body: `новое ${next}`,
      })
      await page.waitForFunction((id) => document.getElementById(`message-${id}`), next)
      await frame(page)
      const left = await page.evaluate(() => {
        const t = document.querySelector('.timeline')
        return t.scrollHeight - t.scrollTop - t.clientHeight
      })
      if (follows) assert.ok(left < 1, `${distance}: ${left} px left`)
      else assert.ok(left > 100, `${distance}: ${left} px left`)
    }
  })
})

describe('jumping to a message', () => {
  test('a shown row is brought to the centre; a missing one is reported', async () => {
    chat.state.demo.archive.readBy.set(chat.state.demo.demo.id, archiveMessage(420).id)
    const page = await openPage(openArchive)
    const target = archiveMessage(340).id
    await page.evaluate((id) => window.vm.jumpToMessage(id), target)
    await centred(page, target)
    assert.equal(await page.evaluate(() => window.vm.preserveBottomPosition), false)

    await page.evaluate(() => window.vm.jumpToMessage(123456789))
    assert.deepEqual(await page.evaluate(() => window.toasts.at(-1)), {
      type: 'info',
      text: 'Сообщение недоступно',
    })
  })

  test('a reply scrolls to the message it answers', async () => {
    chat.state.demo.archive.readBy.set(chat.state.demo.demo.id, archiveMessage(420).id)
    const page = await openPage(openArchive)
    const target = archiveMessage(330).id
    await page.evaluate((id) => window.vm.navigateReply({ reply_to_id: id }), target)
    await centred(page, target)
  })
})

describe('read marks', () => {
  test('reading a direct chat zeroes its unread count in both lists; unsent rows are never read', async () => {
    const page = await openPage(async () => {
      window.vm.selectSection('contacts')
      const anna = window.vm.contacts.find((c) => c.email === 'anna@quillet.local')
      await window.vm.selectConversation(anna)
    })
    const counts = () =>
      page.evaluate(() => {
        const vm = window.vm
        return [
          vm.unreadCount(vm.contacts.find((c) => c.id === vm.selected.contact_id)),
          vm.unreadCount(vm.conversations.find((c) => c.id === vm.selected.id)),
        ]
      })
    await page.waitForFunction(() => window.vm.selected && window.vm.selected.read_message_id)
    await frame(page)
    assert.deepEqual(await counts(), [0, 0])
    const newest = await page.evaluate(() => window.vm.messages.at(-1).id)
    assert.deepEqual(
      markReads().map((f) => f.read_message_id),
      [newest],
    )

    await page.evaluate(() => {
      const vm = window.vm
      vm.messages.push({ id: 'pending-1', sender_id: vm.userId, body: 'ещё не отправлено' })
    })
    await frame(page)
    await scrollTo(page, 1e6)
    assert.deepEqual(
      markReads().map((f) => f.read_message_id),
      [newest],
    )
  })
})
