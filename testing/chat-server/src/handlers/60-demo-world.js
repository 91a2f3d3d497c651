// The demo world's people, lists and conversations, so that every section of the client has
// something to show: contacts online and offline, contact requests, groups and channels owned
// and not, joined and not, the own notes and wall, the feed and two bot chats.
// Request types that an earlier handler file already answers are left to it.
import { ServerError } from '../errors.js'
import { createUser, nextId } from '../state.js'

const HOUR = 3600_000
const PAGE = 100

export function createWorld() {
  return {
    contacts: new Map(), // user id -> Set of contact ids
    requests: [], // { id, sender_id, recipient_id, conversation_id, body }
    conversations: new Map(), // id -> { id, kind, name, slug, owner_id, members: Set, muted: Set }
    messages: new Map(), // conversation id -> list, oldest first
    reads: new Map(), // "user:conversation" -> last read message id
    pins: new Map(), // conversation id -> list of message ids
    blocked: new Map(), // user id -> Set of blocked ids
  }
}

const world = (state) => (state.world ??= createWorld())
const iso = (ms) => new Date(ms).toISOString()

function contactsOf(state, userId) {
  const w = world(state)
  if (!w.contacts.has(userId)) w.contacts.set(userId, new Set())
  return w.contacts.get(userId)
}

function addContacts(state, a, b) {
  contactsOf(state, a.id).add(b.id)
  contactsOf(state, b.id).add(a.id)
}

export function addConversation(state, { kind, name, slug = '', owner, members = [] }) {
  const conversation = {
    id: nextId(state, 'conversation'),
    kind,
    name,
    slug,
    owner_id: owner?.id ?? 0,
    members: new Set([owner?.id, ...members.map((m) => m.id)].filter(Boolean)),
    muted: new Set(),
  }
  world(state).conversations.set(conversation.id, conversation)
  world(state).messages.set(conversation.id, [])
  return conversation
}

export function addMessage(
  state,
  conversation,
  sender,
  body,
  { at = Date.now(), wall = false } = {},
) {
  const message = {
    id: nextId(state, 'message'),
    conversation_id: conversation.id,
    sender_id: sender.id,
    sender_name: sender.name,
    avatar_url: '',
    body,
    created_at: iso(at),
    edited_at: null,
    attachments: [],
    reply_to_id: '',
    quote_author: '',
    quote_text: '',
    forward_name: '',
    link_preview: null,
    link_pending: null,
    keyboard: [],
    reactions: [],
    is_poll: false,
    comment_count: 0,
    wall_post: wall,
    source_kind: conversation.kind,
    pending: false,
  }
  world(state).messages.get(conversation.id).push(message)
  return message
}

function directBetween(state, a, b) {
  for (const c of world(state).conversations.values()) {
    if (c.kind === 'direct' && c.members.has(a.id) && c.members.has(b.id)) return c
  }
  return addConversation(state, {
    kind: 'direct',
    name: '',
    owner: a,
    members: [b],
  })
}

function personalOf(state, user, kind) {
  for (const c of world(state).conversations.values()) {
    if (c.kind === kind && c.owner_id === user.id) return c
  }
  const name = kind === 'saved' ? 'Личная стена' : user.name
  return addConversation(state, { kind, name, owner: user })
}

function unreadFor(state, userId, conversation) {
  const read = world(state).reads.get(`${userId}:${conversation.id}`) ?? 0
  return world(state)
    .messages.get(conversation.id)
    .filter((m) => m.id > read && m.sender_id !== userId).length
}

const lastOf = (state, conversation) => world(state).messages.get(conversation.id).at(-1) ?? null

function receipts(state, userId, conversation, message) {
  if (message.sender_id !== userId) return message
  const others = [...conversation.members].filter((id) => id !== userId)
  const read = others.some(
    (id) => (world(state).reads.get(`${id}:${conversation.id}`) ?? 0) >= message.id,
  )
  return { ...message, delivered: true, read }
}

function conversationRecord(state, user, conversation) {
  const partner =
    conversation.kind === 'direct'
      ? state.users.get([...conversation.members].find((id) => id !== user.id) ?? user.id)
      : null
  const subscribers = [...world(state).contacts.values()].filter((set) =>
    set.has(conversation.owner_id),
  ).length
  return {
    id: conversation.id,
    kind: conversation.kind,
    name: partner ? partner.name : conversation.name,
    email: partner ? partner.email : '',
    slug: conversation.slug,
    joined: conversation.members.has(user.id) || conversation.owner_id === user.id,
    owner_id: conversation.owner_id,
    member_count: conversation.members.size,
    subscriber_count: conversation.kind === 'wall' ? subscribers : null,
    unread_count: unreadFor(state, user.id, conversation),
    read_message_id: world(state).reads.get(`${user.id}:${conversation.id}`) ?? 0,
    last_message: lastOf(state, conversation),
    push_muted: conversation.muted.has(user.id),
    thumbnail: '',
    contact_id: partner?.id ?? null,
    contact_preview: partner ? !contactsOf(state, user.id).has(partner.id) : false,
    system_bot: Boolean(partner?.systemBot),
    managed_bot: Boolean(partner?.bot),
    avatar_url: '',
  }
}

function contactRecord(state, server, user, other) {
  const chat = directBetween(state, user, other)
  const live = [...server.connections].some((c) => c.userId === other.id)
  return {
    id: other.id,
    name: other.name,
    email: other.email,
    avatar_url: '',
    online: live || Boolean(other.online),
    last_seen_at: other.lastSeenAt ? iso(other.lastSeenAt) : null,
    unread_count: unreadFor(state, user.id, chat),
    last_message: lastOf(state, chat),
    kind: 'direct',
    system_bot: Boolean(other.systemBot),
    managed_bot: Boolean(other.bot),
  }
}

function visibleTo(state, user, conversation) {
  if (conversation.members.has(user.id)) return true
  if (conversation.kind === 'wall') return true
  return (
    (conversation.kind === 'group' || conversation.kind === 'channel') && Boolean(conversation.slug)
  )
}

function conversationFor(state, user, id) {
  const conversation = world(state).conversations.get(Number(id))
  if (!conversation || !visibleTo(state, user, conversation))
    throw new ServerError('conversation_not_found')
  return conversation
}

function page(list, beforeId) {
  const newestFirst = [...list].reverse()
  const start = beforeId ? newestFirst.findIndex((m) => m.id === Number(beforeId)) + 1 : 0
  return newestFirst.slice(start, start + PAGE)
}

function userById(state, id) {
  const user = state.users.get(Number(id))
  if (!user) throw new ServerError('user_not_found')
  return user
}

function weatherBot(state) {
  return [...state.users.values()].find((u) => u.bot)
}

async function seedDemoWorld(state) {
  const now = Date.now()
  const { demo, admin } = state.demo
  const person = async (email, name, extra = {}) =>
    Object.assign(
      await createUser(state, {
        email,
        password: `${email}-unused-login`,
        name,
      }),
      extra,
    )

  const anna = await person('anna@quillet.local', 'Анна Смирнова', {
    online: true,
  })
  const boris = await person('boris@quillet.local', 'Борис Петров', {
    lastSeenAt: now - 2 * HOUR,
  })
  const vera = await person('vera@quillet.local', 'Вера Кузнецова', {
    lastSeenAt: now - 74 * HOUR,
  })
  const grigory = await person('grigory@quillet.local', 'Григорий Волков')
  const daria = await person('daria@quillet.local', 'Дарья Орлова')
  const botMaster = await person('@BotMaster', 'BotMaster', { systemBot: true, online: true })
  // A bot is named by its handle, which keeps its letter case.
  botMaster.email = '@BotMaster'
  const weather = await person('@weather_bot', 'Погода', {
    bot: true,
    online: true,
  })

  for (const other of [anna, boris, vera, botMaster, weather, admin])
    addContacts(state, demo, other)
  addContacts(state, admin, anna)

  const talk = (a, b, lines) => {
    const chat = directBetween(state, a, b)
    lines.forEach(([from, body], i) =>
      addMessage(state, chat, from, body, {
        at: now - (lines.length - i) * 7 * 60_000,
      }),
    )
    return chat
  }
  talk(demo, anna, [
    [anna, 'Привет! Ты уже посмотрел новый макет?'],
    [demo, 'Да, выглядит отлично. Вечером пришлю замечания.'],
    [anna, 'Супер, жду 🙌'],
    [anna, 'И не забудь про созвон в четверг'],
  ])
  const borisChat = talk(demo, boris, [
    [boris, 'Документы по проекту во вложении, глянь, когда будет время'],
    [demo, 'Спасибо, посмотрю'],
  ])
  world(state).reads.set(`${demo.id}:${borisChat.id}`, lastOf(state, borisChat).id)
  world(state).reads.set(`${boris.id}:${borisChat.id}`, lastOf(state, borisChat).id)
  talk(demo, vera, [[vera, 'Фотографии с поездки выложила на стену']])
  talk(demo, botMaster, [
    [botMaster, 'Я помогу создать и настроить ваших ботов. Напишите /newbot.'],
  ])
  talk(demo, weather, [
    [demo, '/weather'],
    [weather, 'Сейчас в Москве +4 °C, облачно.'],
  ])

  for (const [sender, body] of [
    [grigory, 'Здравствуйте! Мы встречались на конференции, добавьте меня, пожалуйста.'],
    [daria, ''],
  ]) {
    const chat = directBetween(state, sender, demo)
    if (body) addMessage(state, chat, sender, body)
    world(state).requests.push({
      id: nextId(state, 'request'),
      sender_id: sender.id,
      recipient_id: demo.id,
      conversation_id: chat.id,
      body,
    })
  }

  const team = addConversation(state, {
    kind: 'group',
    name: 'Команда проекта',
    slug: 'team',
    owner: demo,
    members: [anna, boris],
  })
  addMessage(state, team, anna, 'Доброе утро! Стендап в 10:30', {
    at: now - 5 * HOUR,
  })
  const pinned = addMessage(state, team, boris, 'Релиз переносим на пятницу', {
    at: now - 4 * HOUR,
  })
  addMessage(state, team, demo, 'Принято, обновлю план', {
    at: now - 3 * HOUR,
  })
  addMessage(state, team, anna, 'Макеты лежат в общей папке', {
    at: now - HOUR,
  })
  world(state).pins.set(team.id, [pinned.id])

  const books = addConversation(state, {
    kind: 'group',
    name: 'Книжный клуб',
    slug: 'books',
    owner: anna,
    members: [demo, vera],
  })
  addMessage(state, books, vera, 'В этом месяце читаем «Мастера и Маргариту»', {
    at: now - 26 * HOUR,
  })
  books.muted.add(demo.id)
  for (let i = 0; i < 3; i++)
    addMessage(state, books, anna, `Глава ${i + 1}: обсуждаем в субботу`, {
      at: now - (20 - i) * HOUR,
    })

  const photo = addConversation(state, {
    kind: 'group',
    name: 'Фотографы',
    slug: 'photo',
    owner: boris,
    members: [vera],
  })
  addMessage(state, photo, boris, 'Вылазка на рассвет в воскресенье', {
    at: now - 30 * HOUR,
  })

  const news = addConversation(state, {
    kind: 'channel',
    name: 'Новости Квиллет',
    slug: 'news',
    owner: admin,
    members: [demo, anna],
  })
  addMessage(state, news, admin, 'Вышла версия 1.0.7: тёмная тема и закреплённые сообщения', {
    at: now - 48 * HOUR,
  })
  addMessage(state, news, admin, 'Плановые работы на сервере в субботу ночью', {
    at: now - 2 * HOUR,
  })

  const notes = addConversation(state, {
    kind: 'channel',
    name: 'Заметки демо',
    slug: 'demo-notes',
    owner: demo,
    members: [anna],
  })
  addMessage(state, notes, demo, 'Первый пост в моём канале', {
    at: now - 70 * HOUR,
  })

  const travel = addConversation(state, {
    kind: 'channel',
    name: 'Путешествия',
    slug: 'travel',
    owner: vera,
    members: [anna],
  })
  addMessage(state, travel, vera, 'Карелия в октябре: маршрут и советы', {
    at: now - 50 * HOUR,
  })

  addMessage(state, personalOf(state, demo, 'saved'), demo, 'Купить билеты на концерт', {
    at: now - 9 * HOUR,
  })
  addMessage(state, personalOf(state, demo, 'wall'), demo, 'Мой первый пост на стене', {
    at: now - 40 * HOUR,
    wall: true,
  })
  addMessage(
    state,
    personalOf(state, anna, 'wall'),
    anna,
    'Закончили большой проект — спасибо команде!',
    { at: now - 6 * HOUR, wall: true },
  )
  addMessage(state, personalOf(state, vera, 'wall'), vera, 'Фотографии с Ладоги #путешествия', {
    at: now - 3 * HOUR,
    wall: true,
  })
}

export default function register(server) {
  const handle = (type, fn) => server.handlers.has(type) || server.handle(type, fn)

  server.addSeed('demo', seedDemoWorld)

  handle('conversations', ({ state, user }) =>
    [...world(state).conversations.values()]
      .filter((c) => (c.kind === 'group' || c.kind === 'channel') && c.members.has(user.id))
      .map((c) => conversationRecord(state, user, c)),
  )
  handle('contacts', ({ state, server: s, user }) =>
    [...contactsOf(state, user.id)].map((id) => contactRecord(state, s, user, state.users.get(id))),
  )
  handle('contact_requests', ({ state, user }) =>
    world(state)
      .requests.filter((r) => r.recipient_id === user.id)
      .map((r) => ({
        ...r,
        name: state.users.get(r.sender_id).name,
        avatar_url: '',
      })),
  )
  handle('blocked_users', ({ state, user }) =>
    [...(world(state).blocked.get(user.id) ?? [])].map((id) => ({
      id,
      name: state.users.get(id).name,
      avatar_url: '',
    })),
  )
  for (const [type, accept] of [
    ['accept_contact_request', true],
    ['block_contact_request', false],
  ]) {
    handle(type, ({ state, user }, { user_id }) => {
      const w = world(state)
      const index = w.requests.findIndex(
        (r) => r.recipient_id === user.id && r.sender_id === Number(user_id),
      )
      if (index < 0) throw new ServerError('request_not_found')
      w.requests.splice(index, 1)
      if (accept) addContacts(state, user, userById(state, user_id))
      else
        (w.blocked.get(user.id) ?? w.blocked.set(user.id, new Set()).get(user.id)).add(
          Number(user_id),
        )
      return null
    })
  }
  handle('open_direct', ({ state, user }, { user_id }) =>
    conversationRecord(state, user, directBetween(state, user, userById(state, user_id))),
  )
  handle('open_personal', ({ state, user }, { kind }) => {
    if (kind !== 'saved' && kind !== 'wall') throw new ServerError('invalid_kind')
    return conversationRecord(state, user, personalOf(state, user, kind))
  })
  handle('open_named_conversation', ({ state, user }, { name }) => {
    const found = [...world(state).conversations.values()].find((c) => c.slug && c.slug === name)
    if (!found) throw new ServerError('conversation_not_found')
    return conversationRecord(state, user, found)
  })
  handle('join_conversation', ({ state, user }, { name }) => {
    const found = [...world(state).conversations.values()].find((c) => c.slug && c.slug === name)
    if (!found) throw new ServerError('conversation_not_found')
    found.members.add(user.id)
    return conversationRecord(state, user, found)
  })
  handle('search_users', ({ state, user }, { email }) => {
    const text = String(email ?? '')
      .trim()
      .toLowerCase()
    if (!text) return []
    return [...state.users.values()]
      .filter(
        (u) => u.id !== user.id && (u.email.includes(text) || u.name.toLowerCase().includes(text)),
      )
      .map((u) => {
        const { kind: _kind, ...record } = contactRecord(state, server, user, u)
        return record
      })
  })
  handle('search_conversations', ({ state, user }, { kind, name }) => {
    const text = String(name ?? '')
      .trim()
      .toLowerCase()
    return [...world(state).conversations.values()]
      .filter(
        (c) =>
          c.kind === kind &&
          c.slug &&
          (c.name.toLowerCase().includes(text) || c.slug.includes(text)),
      )
      .map((c) => conversationRecord(state, user, c))
  })
  handle('history', ({ state, user }, { conversation_id, before_id }) => {
    const conversation = conversationFor(state, user, conversation_id)
    return page(world(state).messages.get(conversation.id), before_id).map((m) =>
      receipts(state, user.id, conversation, m),
    )
  })
  handle('feed', ({ state, user }, { before_id }) => {
    const authors = new Set([user.id, ...contactsOf(state, user.id)])
    const posts = [...world(state).conversations.values()]
      .filter((c) => c.kind === 'wall' && authors.has(c.owner_id))
      .flatMap((c) => world(state).messages.get(c.id))
      .sort((a, b) => a.id - b.id)
    return page(posts, before_id)
  })
  handle('mark_read', ({ state, user }, { conversation_id, read_message_id }) => {
    const conversation = conversationFor(state, user, conversation_id)
    const key = `${user.id}:${conversation.id}`
    world(state).reads.set(
      key,
      Math.max(world(state).reads.get(key) ?? 0, Number(read_message_id) || 0),
    )
    return null
  })
  handle('message_delivered', () => null)
  handle('get_pins', ({ state, user }, { conversation_id }) => {
    const conversation = conversationFor(state, user, conversation_id)
    const ids = world(state).pins.get(conversation.id) ?? []
    return world(state)
      .messages.get(conversation.id)
      .filter((m) => ids.includes(m.id))
      .map((m) => ({ ...m, personal: false, shared: true }))
  })
  handle('mute_conversation', ({ state, user }, { conversation_id }) => {
    conversationFor(state, user, conversation_id).muted.add(user.id)
    return null
  })
  handle('unmute_conversation', ({ state, user }, { conversation_id }) => {
    conversationFor(state, user, conversation_id).muted.delete(user.id)
    return null
  })
  handle('bot_dialog', ({ state, user }, { conversation_id }) => {
    const conversation = conversationFor(state, user, conversation_id)
    const bot = weatherBot(state)
    if (!bot || !conversation.members.has(bot.id)) throw new ServerError('bot_not_found')
    return {
      bot_id: bot.id,
      commands: [
        { command: '/weather', description: 'Погода сейчас' },
        { command: '/forecast', description: 'Прогноз на три дня' },
        { command: '/city', description: 'Выбрать город' },
      ],
      about: 'Показывает погоду в вашем городе',
      greeting: 'Привет! Напишите /weather.',
      enabled: true,
      blocked: false,
      tag: '@weather_bot',
    }
  })
}
