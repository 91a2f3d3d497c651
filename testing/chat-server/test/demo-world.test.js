import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { startServer } from '../src/server.js'
import { demoAccounts } from '../src/seed.js'
import { openClient } from './client.js'

const { demo } = demoAccounts()
let server
let client

before(async () => {
  server = await startServer({ port: 0 })
  client = await openClient(server.wsUrl)
  const reply = await client.request('login', {
    email: demo.email,
    password: demo.password,
    name: '',
  })
  client.token = reply.token
})
after(() => {
  client.close()
  return server.close()
})

const data = async (type, payload) => {
  const reply = await client.request(type, payload)
  assert.equal(reply.ok, true, `${type}: ${reply.error_code}`)
  return reply.data
}

describe('the demo world', () => {
  test('holds contacts seen at different times, a system bot and a user-made bot', async () => {
    const contacts = await data('contacts')
    assert.ok(new Set(contacts.map((c) => c.last_seen_at).filter(Boolean)).size >= 2)
    assert.ok(contacts.some((c) => c.system_bot))
    assert.ok(contacts.some((c) => c.managed_bot))
    assert.ok(contacts.some((c) => c.unread_count > 0))
  })

  test('holds a contact request', async () => {
    const requests = await data('contact_requests')
    assert.ok(requests.length > 0 && requests[0].body)
  })

  test('holds groups and channels owned by the user and by others', async () => {
    const lists = await data('conversations')
    const own = (kind, mine) =>
      lists.filter((c) => c.kind === kind && (c.owner_id === server.state.demo.demo.id) === mine)
    for (const kind of ['group', 'channel']) {
      assert.ok(own(kind, true).length > 0, `own ${kind}`)
      assert.ok(own(kind, false).length > 0, `others' ${kind}`)
    }
    const found = await data('search_conversations', {
      kind: 'channel',
      name: 'пут',
    })
    assert.deepEqual(
      found.map((c) => [c.name, c.joined]),
      [['Путешествия', false]],
    )
  })

  test('opens a direct chat with its history, newest first, and reads it', async () => {
    const [anna] = (await data('contacts')).filter((c) => c.name === 'Анна Смирнова')
    const chat = await data('open_direct', { user_id: anna.id })
    const history = await data('history', { conversation_id: chat.id })
    assert.ok(history.length > 1)
    assert.ok(history[0].id > history[1].id)
    await data('mark_read', {
      conversation_id: chat.id,
      read_message_id: history[0].id,
    })
    const after = (await data('contacts')).find((c) => c.id === anna.id)
    assert.equal(after.unread_count, 0)
  })

  test('has the own notes, the own wall, a feed of walls and a bot with commands', async () => {
    const saved = await data('open_personal', { kind: 'saved' })
    assert.equal(saved.kind, 'saved')
    const wall = await data('open_personal', { kind: 'wall' })
    assert.equal(wall.kind, 'wall')
    const feed = await data('feed', {})
    assert.ok(feed.length >= 2 && feed.every((m) => m.wall_post))
    const bot = (await data('contacts')).find((c) => c.managed_bot)
    const chat = await data('open_direct', { user_id: bot.id })
    const dialog = await data('bot_dialog', { conversation_id: chat.id })
    assert.ok(dialog.commands.length > 0 && dialog.enabled)
  })

  test("refuses another user's direct chat history", async () => {
    const stranger = await openClient(server.wsUrl)
    const login = await stranger.request('login', {
      email: demoAccounts().admin.email,
      password: demoAccounts().admin.password,
      name: '',
    })
    stranger.token = login.token
    const [boris] = (await data('contacts')).filter((c) => c.name === 'Борис Орлов')
    const chat = await data('open_direct', { user_id: boris.id })
    const reply = await stranger.request('history', {
      conversation_id: chat.id,
    })
    assert.equal(reply.ok, false)
    stranger.close()
  })
})
