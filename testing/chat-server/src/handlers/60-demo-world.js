// The demo world's people, lists and conversations, so that every section of the client has
// something to show: contacts online and offline, contact requests, groups and channels owned
// and not, joined and not, the own notes and wall, the feed and two bot chats; and the reading
// requests the screens need to open them. A request type that an earlier handler file already
// answers is left to it.
import { ServerError } from '../errors.js'
import { createUser, nextId } from '../state.js'
import {
  addContacts,
  addMessage,
  canRead,
  conversationView,
  createConversation,
  directBetween,
  findBySlug,
  findConversation,
  messageView,
  messagesOf,
  pageOf,
  personalOf,
  setOf,
  world,
} from '../world.js'

const HOUR = 3600_000
const iso = (ms) => new Date(ms).toISOString()

// Demo people who "stay signed in" hold a connection without a socket, so that presence
// reads them as online; nothing is ever sent to it.
function residentConnection(server, user) {
  server.connections.add({
    id: `resident-${user.id}`,
    userId: user.id,
    token: '',
    query: {},
    socket: { readyState: 3, OPEN: 1, terminate() {}, close() {}, send() {} },
  })
}

async function seedDemoWorld(server, state) {
  const now = Date.now()
  const { demo, admin } = state.demo
  const person = async (email, name, extra = {}) =>
    Object.assign(
      await createUser(state, { email, password: `${email}-unused-login`, name }),
      extra,
    )

  const anna = await person('anna@quillet.local', 'Анна Смирнова')
  const boris = await person('boris@quillet.local', 'Борис Петров', {
    lastSeenAt: iso(now - 2 * HOUR),
  })
  const vera = await person('vera@quillet.local', 'Вера Кузнецова', {
    lastSeenAt: iso(now - 74 * HOUR),
  })
  const grigory = await person('grigory@quillet.local', 'Григорий Волков')
  const daria = await person('daria@quillet.local', 'Дарья Орлова')
  const botMaster = await person('@BotMaster', 'BotMaster', { systemBot: true })
  const weather = await person('@weather_bot', 'Погода', { bot: true })
  // A bot is named by its handle, which keeps its letter case.
  botMaster.email = '@BotMaster'
  for (const user of [anna, botMaster, weather]) residentConnection(server, user)

  for (const other of [anna, boris, vera, botMaster, weather, admin]) {
    addContacts(state, demo.id, other.id)
  }
  addContacts(state, admin.id, anna.id)

  const post = (conversation, sender, body, at) =>
    addMessage(state, {
      conversation_id: conversation.id,
      sender_id: sender.id,
      body,
      created_at: iso(at),
    })
  const talk = (a, b, lines) => {
    const chat = directBetween(state, a.id, b.id)
    lines.forEach(([from, body], i) => post(chat, from, body, now - (lines.length - i) * 420_000))
    return chat
  }
  const readAll = (conversation, ...users) => {
    const last = messagesOf(state, conversation.id, users[0].id).at(-1)
    for (const user of users) conversation.readBy.set(user.id, last.id)
  }

  talk(demo, anna, [
    [anna, 'Привет! Ты уже посмотрел новый макет?'],
    [demo, 'Да, выглядит отлично. Вечером пришлю замечания.'],
    [anna, 'Супер, жду 🙌'],
    [anna, 'И не забудь про созвон в четверг'],
  ])
  readAll(
    talk(demo, boris, [
      [boris, 'Документы по проекту во вложении, глянь, когда будет время'],
      [demo, 'Спасибо, посмотрю'],
    ]),
    demo,
    boris,
  )
  talk(demo, vera, [[vera, 'Фотографии с поездки выложила на стену']])
  talk(demo, botMaster, [
    [botMaster, 'Я помогу создать и настроить ваших ботов. Напишите /newbot.'],
  ])
  readAll(
    talk(demo, weather, [
      [demo, '/weather'],
      [weather, 'Сейчас в Москве +4 °C, облачно.'],
    ]),
    demo,
  )

  for (const [sender, body] of [
    [grigory, 'Здравствуйте! Мы встречались на конференции, добавьте меня, пожалуйста.'],
    [daria, ''],
  ]) {
    const chat = directBetween(state, sender.id, demo.id)
    if (body) post(chat, sender, body, now - HOUR)
    const id = nextId(state, 'request')
    world(state).requests.set(id, {
      id,
      sender_id: sender.id,
      recipient_id: demo.id,
      conversation_id: chat.id,
      body,
    })
  }

  const group = (name, slug, owner, members) =>
    createConversation(state, {
      kind: 'group',
      name,
      slug,
      ownerId: owner.id,
      members: members.map((m) => m.id),
    })
  const channel = (name, slug, owner, members) =>
    createConversation(state, {
      kind: 'channel',
      name,
      slug,
      ownerId: owner.id,
      members: members.map((m) => m.id),
    })

  const team = group('Команда проекта', 'team', demo, [anna, boris])
  post(team, anna, 'Доброе утро! Стендап в 10:30', now - 5 * HOUR)
  post(team, boris, 'Релиз переносим на пятницу', now - 4 * HOUR).pins.shared = true
  post(team, demo, 'Принято, обновлю план', now - 3 * HOUR)
  post(team, anna, 'Макеты лежат в общей папке', now - HOUR)

  const books = group('Книжный клуб', 'books', anna, [demo, vera])
  post(books, vera, 'В этом месяце читаем «Мастера и Маргариту»', now - 26 * HOUR)
  for (let i = 1; i <= 3; i++)
    post(books, anna, `Глава ${i}: обсуждаем в субботу`, now - (21 - i) * HOUR)
  books.muted.add(demo.id)

  post(
    group('Фотографы', 'photo', boris, [vera]),
    boris,
    'Вылазка на рассвет в воскресенье',
    now - 30 * HOUR,
  )

  const news = channel('Новости Квиллет', 'news', admin, [demo, anna])
  post(news, admin, 'Вышла версия 1.0.7: тёмная тема и закреплённые сообщения', now - 48 * HOUR)
  post(news, admin, 'Плановые работы на сервере в субботу ночью', now - 2 * HOUR)
  post(
    channel('Заметки демо', 'demo-notes', demo, [anna]),
    demo,
    'Первый пост в моём канале',
    now - 70 * HOUR,
  )
  post(
    channel('Путешествия', 'travel', vera, [anna]),
    vera,
    'Карелия в октябре: маршрут и советы',
    now - 50 * HOUR,
  )

  post(personalOf(state, demo.id, 'saved'), demo, 'Купить билеты на концерт', now - 9 * HOUR)
  post(personalOf(state, demo.id, 'wall'), demo, 'Мой первый пост на стене', now - 40 * HOUR)
  post(
    personalOf(state, anna.id, 'wall'),
    anna,
    'Закончили большой проект — спасибо команде!',
    now - 6 * HOUR,
  )
  post(personalOf(state, vera.id, 'wall'), vera, 'Фотографии с Ладоги #путешествия', now - 3 * HOUR)
}

function readable(state, user, id) {
  const conversation = findConversation(state, id)
  if (!canRead(state, conversation, user.id)) throw new ServerError('conversation_not_found')
  return conversation
}

const BOT_COMMANDS = [
  { command: '/weather', description: 'Погода сейчас' },
  { command: '/forecast', description: 'Прогноз на три дня' },
  { command: '/city', description: 'Выбрать город' },
]

export default function register(server) {
  const { state } = server
  const handle = (type, fn) => server.handlers.has(type) || server.handle(type, fn)

  server.addSeed('demo', (seeded) => seedDemoWorld(server, seeded))

  handle('open_personal', ({ user }, { kind }) => {
    if (kind !== 'saved' && kind !== 'wall') throw new ServerError('invalid_kind')
    return conversationView(state, personalOf(state, user.id, kind), user.id)
  })
  handle('open_named_conversation', ({ user }, { name }) => {
    const found = findBySlug(state, name)
    if (!found) throw new ServerError('conversation_not_found')
    return conversationView(state, found, user.id)
  })
  handle('join_conversation', ({ user }, { name }) => {
    const found = findBySlug(state, name)
    if (!found) throw new ServerError('conversation_not_found')
    found.members.add(user.id)
    return conversationView(state, found, user.id)
  })
  handle('history', ({ user }, { conversation_id, before_id }) => {
    const conversation = readable(state, user, conversation_id)
    return pageOf(messagesOf(state, conversation.id, user.id), before_id).map((m) =>
      messageView(state, m, user.id),
    )
  })
  handle('feed', ({ user }, { before_id }) => {
    const authors = new Set([user.id, ...setOf(world(state).contacts, user.id)])
    const posts = [...world(state).conversations.values()]
      .filter((c) => c.kind === 'wall' && authors.has(c.ownerId))
      .flatMap((c) => messagesOf(state, c.id, user.id))
      .sort((a, b) => a.id - b.id)
    return pageOf(posts, before_id).map((m) => messageView(state, m, user.id))
  })
  handle('mark_read', ({ user }, { conversation_id, read_message_id }) => {
    const conversation = readable(state, user, conversation_id)
    const read = Math.max(conversation.readBy.get(user.id) ?? 0, Number(read_message_id) || 0)
    conversation.readBy.set(user.id, read)
    for (const m of messagesOf(state, conversation.id, user.id))
      if (m.id <= read) m.readBy.add(user.id)
    return null
  })
  handle('message_delivered', () => null)
  handle('get_pins', ({ user }, { conversation_id }) =>
    messagesOf(state, readable(state, user, conversation_id).id, user.id)
      .filter(
        (m) => (m.pins.shared && !m.pins.hiddenFor.has(user.id)) || m.pins.personal.has(user.id),
      )
      .map((m) => ({
        ...messageView(state, m, user.id),
        personal: m.pins.personal.has(user.id),
        shared: m.pins.shared,
      })),
  )
  for (const [type, mute] of [
    ['mute_conversation', true],
    ['unmute_conversation', false],
  ]) {
    handle(type, ({ user }, { conversation_id }) => {
      const { muted } = readable(state, user, conversation_id)
      if (mute) muted.add(user.id)
      else muted.delete(user.id)
      return null
    })
  }
  handle('bot_dialog', ({ user }, { conversation_id }) => {
    const conversation = readable(state, user, conversation_id)
    const bot = [...conversation.members].map((id) => state.users.get(id)).find((u) => u?.bot)
    if (!bot) throw new ServerError('bot_not_found')
    return {
      bot_id: bot.id,
      commands: BOT_COMMANDS,
      about: 'Показывает погоду в вашем городе',
      greeting: 'Привет! Напишите /weather.',
      enabled: true,
      blocked: false,
      tag: bot.email,
    }
  })
}
