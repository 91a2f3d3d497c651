import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { startServer } from '../src/server.js'
import { demoAccounts } from '../src/seed.js'
import { createUser } from '../src/state.js'
import { openClient } from './client.js'

const { demo, admin } = demoAccounts()
let server

before(async () => {
  server = await startServer({ port: 0 })
})
after(() => server.close())

async function signedIn(account) {
  const client = await openClient(server.wsUrl)
  const reply = await client.request('login', {
    email: account.email,
    password: account.password,
    name: '',
  })
  assert.equal(reply.ok, true)
  client.token = reply.token
  client.userId = reply.user_id
  return client
}

async function ok(client, type, payload) {
  const reply = await client.request(type, payload)
  assert.equal(reply.ok, true, `${type}: ${reply.error_code}`)
  return reply.data
}

async function refused(client, type, payload) {
  const reply = await client.request(type, payload)
  assert.equal(reply.ok, false, `${type} was accepted`)
  return reply.error_code
}

let people = 0
async function newPerson(name) {
  people += 1
  const account = { email: `person${people}@quillet.local`, password: 'person-pass-1', name }
  await createUser(server.state, account)
  return signedIn(account)
}

describe('the messenger world', () => {
  test('a first message to a stranger becomes a contact request; accepting makes contacts', async () => {
    const alice = await newPerson('Алиса')
    const bob = await newPerson('Боб')
    const direct = await ok(alice, 'open_direct', { user_id: bob.userId })
    assert.equal(direct.contact_preview, true)
    const sent = await ok(alice, 'send_message', {
      conversation_id: direct.id,
      body: 'Привет!',
      attachment_ids: [],
    })
    assert.equal(sent.request_pending, true)
    await bob.next((frame) => frame.type === 'contact_requests_changed')
    assert.equal(
      await refused(alice, 'send_message', { conversation_id: direct.id, body: 'ещё' }),
      'request_sent_wait_for_contact_confirmation_message_was_not_sent',
    )
    const [request] = await ok(bob, 'contact_requests')
    assert.deepEqual(
      { sender_id: request.sender_id, name: request.name, body: request.body },
      { sender_id: alice.userId, name: 'Алиса', body: 'Привет!' },
    )
    await ok(bob, 'accept_contact_request', { user_id: alice.userId })
    assert.deepEqual(await ok(bob, 'contact_requests'), [])
    assert.deepEqual(
      (await ok(alice, 'contacts')).map((c) => c.name),
      ['Боб'],
    )
    const again = await ok(alice, 'send_message', {
      conversation_id: direct.id,
      body: 'Теперь можно',
    })
    assert.equal(again.request_pending, undefined)
    const event = await bob.next((frame) => frame.type === 'message' && frame.data.id === again.id)
    assert.equal(event.data.sender_name, 'Алиса')
    alice.close()
    bob.close()
  })

  test('receipts reach the author; the author acknowledging their own message is no receipt', async () => {
    const alice = await newPerson('Алиса')
    const bob = await newPerson('Боб')
    await ok(alice, 'add_contact', { user_id: bob.userId })
    const direct = await ok(alice, 'open_direct', { user_id: bob.userId })
    const sent = await ok(alice, 'send_message', { conversation_id: direct.id, body: 'раз' })
    await ok(alice, 'message_delivered', { message_id: sent.id })
    await ok(bob, 'message_delivered', { message_id: sent.id })
    await ok(bob, 'mark_read', { conversation_id: direct.id, read_message_id: sent.id })
    await alice.next((frame) => frame.type === 'message_read' && frame.data.message_id === sent.id)
    const receipts = alice.frames.filter((f) => f.type === 'message_delivered')
    assert.deepEqual(
      receipts.map((f) => f.data),
      [{ message_id: sent.id }],
    )
    const [shown] = await ok(alice, 'history', { conversation_id: direct.id })
    assert.deepEqual([shown.delivered, shown.read], [true, true])
    assert.equal((await ok(bob, 'conversations')).find((c) => c.id === direct.id).unread_count, 0)
    alice.close()
    bob.close()
  })

  test('channels take posts from their owner only; walls take no replies', async () => {
    const client = await signedIn(demo)
    const owner = await signedIn(admin)
    const news = (await ok(client, 'conversations')).find((c) => c.slug === 'news')
    assert.equal(
      await refused(client, 'send_message', { conversation_id: news.id, body: 'x' }),
      'only_the_channel_owner_can_send_messages',
    )
    const post = await ok(owner, 'send_message', {
      conversation_id: news.id,
      body: 'Новость #тест',
    })
    assert.equal((await ok(client, 'tag_posts', { tag: 'тест' }))[0].id, post.id)
    const wall = await ok(client, 'open_personal', { kind: 'wall' })
    const mine = await ok(client, 'send_message', { conversation_id: wall.id, body: 'пост' })
    assert.equal(mine.wall_post, true)
    assert.equal(
      await refused(client, 'send_message', {
        conversation_id: wall.id,
        body: 'ответ',
        reply_to_id: mine.id,
      }),
      'wall_replies_not_allowed',
    )
    assert.ok((await ok(client, 'feed', {})).some((m) => m.id === mine.id))
    client.close()
    owner.close()
  })

  test('groups: create, preview, join, leave; the creator cannot leave', async () => {
    const alice = await newPerson('Алиса')
    const bob = await newPerson('Боб')
    const group = await ok(alice, 'create_conversation', { kind: 'group', name: ' Кружок ' })
    assert.deepEqual([group.name, group.joined, group.owner_id], ['Кружок', true, alice.userId])
    const preview = await ok(bob, 'open_named_conversation', { name: group.slug })
    assert.equal(preview.joined, false)
    assert.ok((await ok(bob, 'history', { conversation_id: group.id })).length === 0)
    const joined = await ok(bob, 'join_conversation', { name: group.slug })
    assert.deepEqual([joined.joined, joined.member_count], [true, 2])
    assert.equal(
      await refused(alice, 'leave_conversation', { conversation_id: group.id, mode: 'leave' }),
      'the_creator_cannot_leave_delete_the_channel_or_group_instead',
    )
    await ok(bob, 'leave_conversation', { conversation_id: group.id, mode: 'leave' })
    assert.equal(
      await refused(bob, 'delete_conversation', { conversation_id: group.id }),
      'not_a_conversation_member',
    )
    await ok(alice, 'delete_conversation', { conversation_id: group.id })
    assert.ok(!(await ok(alice, 'conversations')).some((c) => c.id === group.id))
    alice.close()
    bob.close()
  })

  test('message ids are unique across conversations and edits, deletions and pins work on them', async () => {
    const alice = await newPerson('Алиса')
    const bob = await newPerson('Боб')
    await ok(alice, 'add_contact', { user_id: bob.userId })
    const direct = await ok(alice, 'open_direct', { user_id: bob.userId })
    const notes = await ok(alice, 'open_personal', { kind: 'saved' })
    const a = await ok(alice, 'send_message', { conversation_id: direct.id, body: 'a' })
    const b = await ok(alice, 'send_message', { conversation_id: notes.id, body: 'b' })
    assert.notEqual(a.id, b.id)
    await ok(alice, 'edit_message', { message_id: a.id, body: 'a2', link_url: '' })
    const edited = await bob.next((frame) => frame.type === 'message_edited')
    assert.deepEqual([edited.data.id, edited.data.body], [a.id, 'a2'])
    assert.equal(
      await refused(bob, 'delete_message', { message_id: a.id, mode: 'everyone' }),
      'only_the_author_can_delete_for_everyone',
    )
    await ok(bob, 'pin_message', { conversation_id: direct.id, message_id: a.id, mode: 'shared' })
    await alice.next((frame) => frame.type === 'pin_changed' && frame.data.notify === true)
    const [pin] = await ok(alice, 'get_pins', { conversation_id: direct.id })
    assert.deepEqual([pin.id, pin.shared, pin.personal], [a.id, true, false])
    await ok(bob, 'delete_message', { message_id: a.id, mode: 'me' })
    assert.deepEqual(await ok(bob, 'history', { conversation_id: direct.id }), [])
    assert.equal((await ok(alice, 'history', { conversation_id: direct.id })).length, 1)
    await ok(alice, 'delete_message', { message_id: a.id, mode: 'everyone' })
    await bob.next((frame) => frame.type === 'message_deleted' && frame.data.message_id === a.id)
    alice.close()
    bob.close()
  })

  test('a link gets its card after the reply, announced by "link_ready"', async () => {
    const alice = await newPerson('Алиса')
    const notes = await ok(alice, 'open_personal', { kind: 'saved' })
    const link = 'https://example.org/karelia'
    const sent = await ok(alice, 'send_message', {
      conversation_id: notes.id,
      body: link,
      link_url: link,
    })
    assert.equal(typeof sent.link_pending, 'string')
    assert.equal(sent.link_preview, null)
    const ready = await alice.next((frame) => frame.type === 'link_ready')
    assert.deepEqual(
      [ready.data.id, ready.data.link_pending, ready.data.link_preview.url],
      [sent.id, sent.link_pending, link],
    )
    const [shown] = await ok(alice, 'history', { conversation_id: notes.id })
    assert.deepEqual([shown.link_pending, shown.link_preview.site], [null, 'Путевые заметки'])
    const plain = await ok(alice, 'send_message', {
      conversation_id: notes.id,
      body: 'x',
      link_url: 'ftp://x',
    })
    assert.equal(plain.link_pending, null)
    // An address without a fixture page gets no card: nothing is fetched.
    const unknown = await ok(alice, 'send_message', {
      conversation_id: notes.id,
      body: 'x',
      link_url: 'https://example.org/page',
    })
    assert.equal(unknown.link_pending, null)
    alice.close()
  })

  test('strangers cannot read a direct chat they are not in', async () => {
    const alice = await newPerson('Алиса')
    const bob = await newPerson('Боб')
    const eve = await newPerson('Ева')
    const direct = await ok(alice, 'open_direct', { user_id: bob.userId })
    assert.equal(
      await refused(eve, 'history', { conversation_id: direct.id }),
      'conversation_not_found',
    )
    assert.equal(
      await refused(eve, 'send_message', { conversation_id: direct.id, body: 'x' }),
      'invalid_conversation_id_or_message_too_large',
    )
    for (const client of [alice, bob, eve]) client.close()
  })
})

test('the demo world has the people, chats and bots the run command shows', async () => {
  const client = await signedIn(demo)
  const conversations = await ok(client, 'conversations')
  const count = (kind) => conversations.filter((c) => c.kind === kind).length
  assert.ok(count('direct') >= 3 && count('group') >= 1 && count('channel') >= 1)
  assert.ok((await ok(client, 'contacts')).some((c) => c.managed_bot))
  assert.equal((await ok(client, 'contact_requests')).length, 1)
  assert.deepEqual(
    (await ok(client, 'bot_list')).map((b) => [b.handle, b.status]),
    [
      ['weather', 'active'],
      ['helper', 'pending'],
    ],
  )
  assert.ok((await ok(client, 'feed', {})).length >= 10)
  client.close()
})
