import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { startServer } from '../src/server.js'
import { demoAccounts } from '../src/seed.js'
import { ARCHIVE_SIZE, ARCHIVE_TAG, WALL_POSTS } from '../src/handlers/95-history.js'
import { openClient } from './client.js'

const { demo, admin } = demoAccounts()
let server

before(async () => {
  server = await startServer({ port: 0 })
})
after(() => server.close())

async function signedIn(account = demo) {
  const client = await openClient(server.wsUrl)
  const reply = await client.request('login', { email: account.email, password: account.password })
  client.token = reply.token
  return client
}

async function data(client, type, payload) {
  const reply = await client.request(type, payload)
  assert.equal(reply.ok, true, `${type}: ${reply.error_code}`)
  return reply.data
}

// Every page until a short one, following `before_id` = the oldest entry.
async function allPages(client, type, payload) {
  const sizes = []
  const ids = []
  let before
  for (;;) {
    const page = await data(client, type, { ...payload, before_id: before })
    sizes.push(page.length)
    ids.push(...page.map((message) => message.id))
    if (page.length < 100) return { sizes, ids }
    before = page.at(-1).id
  }
}

const newestFirst = (ids) => ids.every((id, i) => i === 0 || ids[i - 1] > id)

describe('long histories', () => {
  test('history, feed and tag posts page back 100 at a time, newest first', async () => {
    const client = await signedIn()
    const archive = server.state.demo.archive
    const cases = [
      ['history', { conversation_id: archive.id }, ARCHIVE_SIZE],
      ['tag_posts', { tag: ARCHIVE_TAG }, WALL_POSTS],
    ]
    for (const [type, payload, total] of cases) {
      const { sizes, ids } = await allPages(client, type, payload)
      assert.equal(ids.length, total, type)
      assert.equal(new Set(ids).size, total, `${type}: no entry twice`)
      assert.ok(newestFirst(ids), type)
      assert.deepEqual(sizes.slice(0, -1), Array(sizes.length - 1).fill(100), type)
    }
    const feed = await allPages(client, 'feed', {})
    assert.ok(feed.ids.length > WALL_POSTS, 'the subscribed wall reaches the feed')
    assert.ok(newestFirst(feed.ids))
    client.close()
  })

  test('the archive remembers where the demo user stopped reading', async () => {
    const client = await signedIn()
    const archive = (await data(client, 'conversations')).find((c) => c.slug === 'archive')
    const [newest] = await data(client, 'history', { conversation_id: archive.id })
    assert.equal(archive.unread_count > 0, true)
    assert.ok(archive.read_message_id < newest.id)
    client.close()
  })
})

describe('presence', () => {
  test('contacts hear the first sign-in and the last close, only while switched on', async () => {
    const watcher = await signedIn(admin)
    const demoId = server.state.demo.demo.id
    const presence = () =>
      watcher.frames.filter((f) => f.type === 'presence_changed' && f.data.user_id === demoId)

    const quiet = await signedIn()
    quiet.close()
    await data(watcher, 'profile')
    assert.deepEqual(presence(), [])

    server.presence.enabled = true
    try {
      const first = await signedIn()
      const second = await signedIn()
      await watcher.next((f) => f.type === 'presence_changed')
      first.close()
      await data(watcher, 'profile')
      assert.deepEqual(
        presence().map((f) => f.data.online),
        [true],
      )
      second.close()
      await watcher.next((f) => f.type === 'presence_changed' && f.data.online === false)
      assert.deepEqual(
        presence().map((f) => f.data.online),
        [true, false],
      )
      const contacts = await data(watcher, 'contacts')
      assert.ok(contacts.find((c) => c.id === demoId).last_seen_at)
    } finally {
      server.presence.enabled = false
      watcher.close()
    }
  })
})

describe('events in any order relative to replies', () => {
  test('an event pushed while a reply is held arrives first', async () => {
    const client = await signedIn()
    const archive = server.state.demo.archive
    server.control.hold('history')
    const id = client.send('history', { conversation_id: archive.id })
    await server.control.waitForHeld('history', 1)
    server.control.push(client.token, 'message_read', { message_id: 5 })
    server.control.release('history')
    await client.next((frame) => frame.id === id)
    const order = client.frames.filter((f) => f.id === id || f.type === 'message_read')
    assert.deepEqual(
      order.map((f) => f.type ?? 'reply'),
      ['message_read', 'reply'],
    )
    client.close()
  })
})
