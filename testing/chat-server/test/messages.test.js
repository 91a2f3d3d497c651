import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { startServer } from '../src/server.js'
import { demoAccounts } from '../src/seed.js'
import { createConversation, addContacts, directBetween } from '../src/world.js'
import { linkPages } from '../src/links.js'
import { openClient } from './client.js'

const accounts = demoAccounts()
let server, demo, admin, direct, channel

async function signedIn(account) {
  const client = await openClient(server.wsUrl)
  const reply = await client.request('login', { email: account.email, password: account.password })
  client.token = reply.token
  return client
}

function upload(token, name, body, { type = 'text/plain', purpose } = {}) {
  const headers = { 'X-File-Name-Base64': Buffer.from(name, 'utf8').toString('base64') }
  if (token) headers.Authorization = `Bearer ${token}`
  if (type) headers['Content-Type'] = type
  const query = purpose ? `?purpose=${purpose}` : ''
  return fetch(`${server.httpBase}/media/upload${query}`, { method: 'POST', headers, body })
}

before(async () => {
  server = await startServer({ port: 0 })
  server.state.settings.linkDelayMs = 5
  const { state } = server
  addContacts(state, state.demo.demo.id, state.demo.admin.id)
  direct = directBetween(state, state.demo.demo.id, state.demo.admin.id)
  channel = createConversation(state, {
    kind: 'channel',
    name: 'Новости',
    ownerId: state.demo.admin.id,
    members: [state.demo.demo.id],
  })
  demo = await signedIn(accounts.demo)
  admin = await signedIn(accounts.admin)
})

after(async () => {
  demo?.close()
  admin?.close()
  await server?.close()
})

describe('uploads', () => {
  test('stores the file under its decoded name and serves it only to readers', async () => {
    const response = await upload(demo.token, 'Отчёт за май.txt', 'строка', { purpose: 'file' })
    assert.equal(response.status, 200)
    const { id, url } = await response.json()
    const stored = server.state.uploads.get(id)
    assert.equal(stored.name, 'Отчёт за май.txt')
    assert.equal(stored.type, 'text/plain')
    assert.equal(stored.purpose, 'file')

    const get = (token) =>
      fetch(server.httpBase + url, { headers: token ? { Authorization: `Bearer ${token}` } : {} })
    assert.equal(await (await get(demo.token)).text(), 'строка')
    assert.equal((await get(admin.token)).status, 404, 'not yet in a message the admin can read')
    assert.equal((await get('')).status, 401)

    await demo.request('send_message', {
      conversation_id: direct.id,
      body: '',
      attachment_ids: [id],
    })
    const shared = await get(admin.token)
    assert.equal(shared.status, 200)
    assert.equal(shared.headers.get('content-type'), 'text/plain')
  })

  test('refuses what it cannot store', async () => {
    const cases = [
      ['no token', () => upload('', 'a.txt', 'x'), 401, 'authenticate_first'],
      ['bad name', () => upload(demo.token, '', 'x'), 400, 'invalid_file_name'],
      ['bad purpose', () => upload(demo.token, 'a', 'x', { purpose: 'x' }), 400, ''],
    ]
    for (const [what, run, status, text] of cases) {
      const response = await run()
      assert.equal(response.status, status, what)
      if (text) assert.equal(await response.text(), text, what)
    }
  })
})

describe('send_message', () => {
  test('stores text, files, reply and link; the card follows as link_ready', async () => {
    const first = await demo.request('send_message', { conversation_id: direct.id, body: 'Привет' })
    const { id: fileId } = await (
      await upload(demo.token, 'photo.webp', 'RIFF', { type: 'image/webp' })
    ).json()
    const reply = await admin.request('send_message', {
      conversation_id: direct.id,
      body: 'Смотри https://example.org/karelia',
      link_url: 'https://example.org/karelia',
      reply_to_id: first.data.id,
      attachment_ids: [],
    })
    assert.equal(reply.ok, true)
    assert.equal(reply.data.quote_author, 'Демо Пользователь')
    assert.equal(reply.data.quote_text, 'Привет')
    assert.ok(reply.data.link_pending)
    const ready = await demo.next(
      (frame) => frame.type === 'link_ready' && frame.data.id === reply.data.id,
    )
    assert.equal(ready.data.link_pending, reply.data.link_pending)
    assert.equal(ready.data.link_preview.title, 'Поход по Карелии: маршрут на 5 дней')
    assert.equal(
      ready.data.link_preview.description,
      'Озёра, скалы & белые ночи: что взять с собой и где ночевать.',
    )
    assert.match(ready.data.link_preview.image, /^data:image\/jpeg;base64,\/9j\//)

    const withFile = await demo.request('send_message', {
      conversation_id: direct.id,
      body: '',
      attachment_ids: [fileId],
    })
    assert.deepEqual(withFile.data.attachments, [
      {
        id: fileId,
        url: `/media/files/${fileId}`,
        file_name: 'photo.webp',
        mime_type: 'image/webp',
        size_bytes: 4,
      },
    ])
    const heard = await admin.next(
      (frame) => frame.type === 'message' && frame.data.id === withFile.data.id,
    )
    assert.equal(heard.data.attachments[0].url, `/media/files/${fileId}`)
  })

  test('refusals carry the codes of the protocol', async () => {
    const { id: avatarId } = await (
      await upload(demo.token, 'me.png', 'x', { purpose: 'avatar' })
    ).json()
    const cases = [
      [{ conversation_id: 9999, body: 'x' }, 'invalid_conversation_id_or_message_too_large'],
      [{ conversation_id: channel.id, body: 'x' }, 'only_the_channel_owner_can_send_messages'],
      [{ conversation_id: direct.id, body: '  ' }, 'message_or_attachment_required'],
      [
        { conversation_id: direct.id, body: 'x'.repeat(20001) },
        'invalid_conversation_id_or_message_too_large',
      ],
      [
        { conversation_id: direct.id, body: 'x', attachment_ids: [424242] },
        'attachment_unavailable_or_expired',
      ],
      [
        { conversation_id: direct.id, body: 'x', attachment_ids: [avatarId] },
        'attachment_unavailable_or_expired',
      ],
      [
        { conversation_id: direct.id, body: 'x', attachment_ids: Array(11).fill(avatarId) },
        'too_many_attachments',
      ],
      [{ conversation_id: direct.id, body: 'x', reply_to_id: 987654 }, 'reply_target_unavailable'],
    ]
    for (const [payload, code] of cases) {
      const reply = await demo.request('send_message', payload)
      assert.equal(reply.error_code, code, JSON.stringify(payload).slice(0, 80))
    }
  })

  test('a first message to a stranger goes out as a contact request, a second is refused', async () => {
    const { state } = server
    const stranger = directBetween(state, state.demo.demo.id, 777)
    stranger.members.add(777)
    state.users.set(777, { id: 777, name: 'Незнакомец', email: 'x@y' })
    const first = await demo.request('send_message', {
      conversation_id: stranger.id,
      body: 'Здравствуйте',
    })
    assert.equal(first.data.request_pending, true)
    const second = await demo.request('send_message', { conversation_id: stranger.id, body: 'Ау' })
    assert.equal(
      second.error_code,
      'request_sent_wait_for_contact_confirmation_message_was_not_sent',
    )
  })
})

describe('edit_message and link_preview', () => {
  test('an edit changes the body and the card and tells the audience', async () => {
    const sent = await demo.request('send_message', {
      conversation_id: direct.id,
      body: 'черновик',
    })
    const edit = await demo.request('edit_message', {
      message_id: sent.data.id,
      body: 'готово https://example.org/release',
      link_url: 'https://example.org/release',
    })
    assert.equal(edit.ok, true)
    assert.ok(edit.data.edited_at)
    assert.ok(edit.data.link_pending)
    const event = await admin.next(
      (frame) => frame.type === 'message_edited' && frame.data.id === sent.data.id,
    )
    assert.equal(event.data.body, 'готово https://example.org/release')
    const ready = await admin.next(
      (frame) => frame.type === 'link_ready' && frame.data.id === sent.data.id,
    )
    assert.equal(ready.data.link_preview.title, 'Release notes <1.0>')
    assert.match(ready.data.link_preview.image, /^data:image\/png;base64,/)

    const foreign = await admin.request('edit_message', { message_id: sent.data.id, body: 'x' })
    assert.equal(foreign.error_code, 'message_update_failed')
  })

  test('link_preview answers a card for a known page and null for any other', async () => {
    linkPages(server.state).set('https://example.net/other', 'article.html')
    const known = await demo.request('link_preview', { link_url: 'https://example.net/other' })
    assert.equal(known.data.url, 'https://example.net/other')
    assert.equal(known.data.site, 'Путевые заметки')
    for (const link_url of ['https://unknown.example/', 'javascript:alert(1)', 42]) {
      const reply = await demo.request('link_preview', { link_url })
      assert.equal(reply.data, null, String(link_url))
    }
  })
})

describe('reactions', () => {
  test('a toggle counts per emoji and tells each member whether it is theirs', async () => {
    const sent = await admin.request('send_message', { conversation_id: direct.id, body: 'Ура' })
    const mine = await demo.request('toggle_message_reaction', {
      message_id: sent.data.id,
      emoji: '👍',
    })
    assert.deepEqual(mine.data, {
      conversation_id: direct.id,
      reactions: [{ emoji: '👍', count: 1, mine: true }],
    })
    const seen = await admin.next(
      (frame) =>
        frame.type === 'message_reactions_changed' && frame.data.message_id === sent.data.id,
    )
    assert.deepEqual(seen.data.reactions, [{ emoji: '👍', count: 1, mine: false }])
    const undone = await demo.request('toggle_message_reaction', {
      message_id: sent.data.id,
      emoji: '👍',
    })
    assert.deepEqual(undone.data.reactions, [])

    for (const [emoji, code] of [
      ['', 'unsupported_reaction'],
      ['abc', 'unsupported_reaction'],
      ['👍'.repeat(17), 'unsupported_reaction'],
    ]) {
      const reply = await demo.request('toggle_message_reaction', {
        message_id: sent.data.id,
        emoji,
      })
      assert.equal(reply.error_code, code, emoji)
    }
    const gone = await demo.request('toggle_message_reaction', { message_id: 55555, emoji: '👍' })
    assert.equal(gone.error_code, 'message_unavailable')
  })
})
