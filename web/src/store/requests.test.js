import { afterAll, beforeAll, describe, expect, test } from 'vitest'
import { demoAccounts, signedInConnection, startChatServer } from '../connection/testing.js'
import { createRequests, eventOf, listOf, payloadOf, recordOf, requestTypes } from './requests.js'

describe('payloads', () => {
  test('fields go out in the catalogue order; absent ones are left out', () => {
    expect(
      Object.keys(payloadOf('send_message', { attachment_ids: [], body: 'x', conversation_id: 3 })),
    ).toEqual(['conversation_id', 'body', 'attachment_ids'])
    expect(payloadOf('history', { conversation_id: 7, before_id: undefined })).toEqual({
      conversation_id: 7,
    })
    expect(payloadOf('unpin_all', { conversation_id: 1, mode: 'both' })).toEqual({
      conversation_id: 1,
      mode: 'both',
    })
    expect(payloadOf('profile')).toEqual({})
  })

  test('ids go back exactly as they came', () => {
    expect(payloadOf('mark_read', { read_message_id: '00017', conversation_id: 'c-1' })).toEqual({
      conversation_id: 'c-1',
      read_message_id: '00017',
    })
  })

  test('an unknown type or field is a programming error', () => {
    expect(() => payloadOf('nope')).toThrow('unknown request type nope')
    expect(() => payloadOf('history', { conversationId: 1 })).toThrow(
      'history has no field conversationId',
    )
  })

  test('replies and events of the wrong shape become empty values', () => {
    expect(listOf({ data: null })).toEqual([])
    expect(listOf({})).toEqual([])
    expect(listOf({ data: { a: 1 } })).toEqual([])
    expect(listOf({ data: [1, null, [], { id: 1 }] })).toEqual([{ id: 1 }])
    expect(listOf({ data: ['a', 1, null] }, true)).toEqual(['a'])
    expect(recordOf({ data: [1] })).toBeNull()
    expect(recordOf(null)).toBeNull()
    expect(eventOf({ type: 'message', data: 'x' })).toEqual({ type: 'message', data: null })
    expect(eventOf({ type: 7 })).toBeNull()
    expect(eventOf([])).toBeNull()
    expect(eventOf({ type: 'disconnected' })).toEqual({ type: 'disconnected', data: null })
  })
})

describe('against the stand-in server', () => {
  let server
  let connection
  let requests
  let ids

  beforeAll(async () => {
    server = await startChatServer()
    connection = await signedInConnection(server)
    requests = createRequests(connection)
    const { demo, anna } = server.state.demo
    const conversations = [...server.state.world.conversations.values()]
    const team = conversations.find((c) => c.slug === 'team')
    const news = conversations.find((c) => c.slug === 'news')
    const teamMessages = server.state.world.byConversation.get(team.id)
    ids = {
      demo: demo.id,
      anna: anna.id,
      team: team.id,
      news: news.id,
      message: teamMessages.at(-1).id,
    }
  })
  afterAll(async () => {
    connection.close()
    await server.close()
  })

  const sample = () => ({
    login: { email: demoAccounts().demo.email, password: demoAccounts().demo.password, name: '' },
    register: { email: 'x@y.z', password: 'short', name: '' },
    update_profile: {
      about: '',
      preview: true,
      name: 'Демо',
      email: '',
      new_password: '',
      avatar_id: '',
    },
    unblock_user: { user_id: ids.anna },
    accept_contact_request: { user_id: ids.anna },
    block_contact_request: { user_id: ids.anna },
    add_contact: { user_id: ids.anna },
    delete_contact: { user_id: 999, block_user: false },
    open_direct: { user_id: ids.anna },
    clear_direct_chat: { user_id: 999 },
    search_users: { email: 'anna' },
    search_conversations: { kind: 'group', name: 'tea' },
    open_personal: { kind: 'saved' },
    open_named_conversation: { name: 'tea' },
    open_mentioned_user: { email: 'anna@quillet.local' },
    open_forward_source: { message_id: ids.message },
    join_conversation: { name: 'nothing-here' },
    leave_conversation: { conversation_id: 999, mode: 'leave' },
    delete_conversation: { conversation_id: 999 },
    create_conversation: { kind: 'group', name: 'Новая' },
    add_member: { conversation_id: 999, email: 'anna@quillet.local' },
    rename_conversation: { conversation_id: ids.team, name: 'Команда' },
    set_conversation_avatar: { conversation_id: ids.team, body: 'data:image/png;base64,AAAA' },
    mute_conversation: { conversation_id: ids.team },
    unmute_conversation: { conversation_id: ids.team },
    close_preview: { conversation_id: ids.news },
    poll_policy: { conversation_id: ids.team },
    history: { conversation_id: ids.team },
    feed: {},
    tag_posts: { tag: 'обновления' },
    mark_read: { conversation_id: ids.team, read_message_id: ids.message },
    message_delivered: { message_id: ids.message },
    member_profile: { user_id: ids.anna },
    subscribe_wall: { user_id: ids.anna },
    unsubscribe_wall: { user_id: ids.anna },
    tag_suggestions: { tag: 'об' },
    send_message: {
      conversation_id: ids.team,
      body: 'привет',
      link_url: '',
      reply_to_id: '',
      attachment_ids: [],
    },
    edit_message: { message_id: 999999, body: 'x', link_url: '' },
    delete_message: { message_id: 999999, mode: 'me' },
    forward_message: { message_id: ids.message, target_id: ids.anna },
    toggle_message_reaction: { message_id: ids.message, emoji: '👍' },
    link_preview: { link_url: 'https://example.org/a' },
    get_pins: { conversation_id: ids.team },
    pin_message: { conversation_id: ids.team, message_id: ids.message, mode: 'personal' },
    unpin_message: { conversation_id: ids.team, message_id: ids.message, mode: 'personal' },
    unpin_all: { conversation_id: ids.team, mode: 'personal' },
    open_discussion: { message_id: 999999 },
    discussion_info: { conversation_id: 999999 },
    ban_discussion_commenter: { conversation_id: 999999, user_id: ids.anna },
    delete_discussion_comment: { message_id: 999999 },
    bot_stats: { name: 'weather' },
    bot_settings_read: { name: 'weather' },
    bot_settings_save: { name: 'nobody', settings: {}, avatar_id: '' },
    bot_commands_read: { name: 'weather' },
    bot_commands_save: { name: 'nobody', commands: [] },
    bot_cancel: { name: 'nobody' },
    bot_stop: { name: 'nobody' },
    bot_resume: { name: 'nobody' },
    bot_delete: { name: 'nobody' },
    bot_token_status: { name: 'weather' },
    bot_token_issue: { name: 'nobody' },
    bot_token_replace: { name: 'nobody' },
    bot_token_revoke: { name: 'nobody' },
    bot_dialog: { conversation_id: 999 },
    bot_block: { conversation_id: 999 },
    bot_disable: { conversation_id: 999 },
    bot_callback: { conversation_id: 999, message_id: 1, body: 'x', name: '1' },
    chat_bots: { conversation_id: ids.team },
    set_bot_rights: { conversation_id: ids.team, user_id: 999, rights: {} },
    get_poll: { conversation_id: ids.team, message_id: ids.message },
    vote_poll: { conversation_id: ids.team, message_id: ids.message, choices: [], revision: 1 },
    close_poll: { conversation_id: ids.team, message_id: ids.message, revision: 1 },
    edit_poll: { conversation_id: ids.team, message_id: ids.message, revision: 1, poll: {} },
    webpush_subscribe: { subscription: { endpoint: 'https://push.example/1', keys: {} } },
    webpush_unsubscribe: { subscription_id: 'https://push.example/1' },
  })

  // The administration console's requests come with the console.
  const later = new Set(['admin'])

  test('every request of the catalogue is answered (success or a known refusal)', async () => {
    const payloads = sample()
    const unanswered = []
    for (const type of requestTypes.filter((t) => !later.has(t))) {
      try {
        await requests.send(type, payloads[type] ?? {})
      } catch (failure) {
        if (failure.code === 'unknown_event_type' || failure.network) unanswered.push(type)
        else if (!failure.code) throw failure
      }
    }
    expect(unanswered).toEqual([])
    // The sample login signed the connection in again; nothing else reset it.
    await expect(requests.record('profile')).resolves.toMatchObject({
      email: demoAccounts().demo.email,
    })
  })

  test('list requests answer lists, the others records or nothing', async () => {
    const conversations = await requests.list('conversations')
    expect(conversations.map((c) => c.kind).sort()).toEqual(
      expect.arrayContaining(['direct', 'group', 'channel']),
    )
    for (const c of conversations) {
      expect(c).toMatchObject({
        id: expect.anything(),
        unread_count: expect.any(Number),
        push_muted: false,
      })
    }
    const contacts = await requests.list('contacts')
    expect(contacts.find((c) => c.id === ids.anna)).toMatchObject({
      name: 'Анна Смирнова',
      online: false,
      last_seen_at: expect.any(String),
    })
    expect(contacts.find((c) => c.system_bot)).toMatchObject({ name: 'BotMaster' })
    expect(await requests.list('contact_requests')).toEqual([
      expect.objectContaining({
        name: 'Вера Кузнецова',
        body: expect.any(String),
        sender_id: expect.anything(),
      }),
    ])
    expect(await requests.record('open_personal', { kind: 'saved' })).toMatchObject({
      kind: 'saved',
      name: 'Личная стена',
    })
    expect(await requests.record('open_named_conversation', { name: 'tea' })).toMatchObject({
      kind: 'group',
      joined: false,
    })
    expect(await requests.list('tag_suggestions', { tag: 'путеш' })).toEqual(['путешествия'])
    expect((await requests.send('close_preview', { conversation_id: ids.news })).data).toBeNull()
  })

  test('history comes in pages of 100, newest first, with ids unique across conversations', async () => {
    const direct = await requests.record('open_direct', { user_id: ids.anna })
    const pages = []
    let before
    for (;;) {
      const page = await requests.list('history', { conversation_id: direct.id, before_id: before })
      if (!page.length) break
      pages.push(page)
      before = page.at(-1).id
    }
    // 250 seeded, plus whatever the tests above forwarded there.
    const stored = server.state.world.byConversation.get(direct.id).length
    expect(stored).toBeGreaterThan(200)
    expect(pages.map((page) => page.length)).toEqual([100, 100, stored - 200])
    const all = pages.flat()
    expect(all.map((m) => m.id)).toEqual([...all.map((m) => m.id)].sort((a, b) => b - a))
    const team = await requests.list('history', { conversation_id: ids.team })
    const overlap = team.filter((m) => all.some((other) => other.id === m.id))
    expect(overlap).toEqual([])
    const first = server.control.framesOf('history')[0]
    expect(first.text).not.toContain('before_id')
  })
})
