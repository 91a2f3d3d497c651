// The demo world: people, contacts, a waiting contact request, direct chats,
// groups and channels (one the demo user has not joined), walls with posts for
// the feed and tags, personal notes, pins, a comment thread and bots.
import { randomUUID } from 'node:crypto'
import { createUser } from './state.js'
import {
  addContacts,
  addMessage,
  createBot,
  createConversation,
  directBetween,
  personalOf,
  world,
} from './world.js'

const people = [
  { key: 'anna', email: 'anna@quillet.local', name: 'Анна Смирнова', about: 'Дизайнер' },
  { key: 'boris', email: 'boris@quillet.local', name: 'Борис Орлов', about: '' },
  {
    key: 'vera',
    email: 'vera@quillet.local',
    name: 'Вера Кузнецова',
    about: 'Пишу о путешествиях',
  },
]

const lines = [
  'Привет! Как дела?',
  'Посмотри, пожалуйста, **новый макет**.',
  'Созвонимся завтра в 10?',
  'Отличная идея 👍',
  'Вот пример:\n```js\nconsole.log("привет")\n```',
  'Готово, залил на сервер.',
  'Спасибо!',
  'Напомни про встречу в пятницу.',
]

const HOUR = 3600 * 1000

// Adds `count` messages between the given senders, oldest first, one every `step` ms.
function talk(state, conversation, senders, count, { step = 20 * 60 * 1000, text = lines } = {}) {
  const start = Date.now() - count * step
  for (let i = 0; i < count; i += 1) {
    addMessage(state, {
      conversation_id: conversation.id,
      sender_id: senders[i % senders.length],
      body: `${text[i % text.length]}${text === lines ? ` (${i + 1})` : ''}`,
      created_at: new Date(start + i * step).toISOString(),
    })
  }
}

export async function seedWorld(state) {
  const demo = state.demo.demo
  const admin = state.demo.admin
  const them = {}
  for (const person of people) {
    them[person.key] = await createUser(state, { ...person, password: randomUUID() })
  }
  const { anna, boris, vera } = them
  anna.lastSeenAt = new Date(Date.now() - 21 * 60 * 1000).toISOString()
  boris.lastSeenAt = new Date(Date.now() - 26 * HOUR).toISOString()
  Object.assign(state.demo, them)

  const system = await createUser(state, {
    email: 'botmaster@bots.invalid',
    password: randomUUID(),
    name: 'BotMaster',
  })
  system.systemBot = true
  const weather = await createBot(state, { ownerId: demo.id, handle: 'weather', name: 'Погода' })
  Object.assign(weather, {
    about: 'Прогноз погоды по городу',
    greeting: 'Напишите /forecast и город',
    commands: [
      { command: '/forecast', description: 'Прогноз на день' },
      { command: '/help', description: 'Что я умею' },
    ],
  })
  await createBot(state, {
    ownerId: demo.id,
    handle: 'helper',
    name: 'Помощник',
    status: 'pending',
  })

  for (const person of [anna, boris, admin, system, weather]) addContacts(state, demo.id, person.id)
  addContacts(state, anna.id, boris.id)

  talk(state, directBetween(state, demo.id, anna.id), [anna.id, demo.id], 250)
  talk(state, directBetween(state, demo.id, boris.id), [boris.id, demo.id], 12, { step: 3 * HOUR })
  talk(state, directBetween(state, demo.id, weather.id), [demo.id, weather.id], 4, {
    text: ['/forecast Москва', 'Москва: +5, облачно', '/help', 'Я показываю прогноз погоды.'],
  })
  talk(state, directBetween(state, demo.id, system.id), [system.id], 1, {
    text: ['Здравствуйте! Я BotMaster: помогу создать и настроить ваших ботов.'],
  })

  const request = addMessage(state, {
    conversation_id: directBetween(state, vera.id, demo.id).id,
    sender_id: vera.id,
    body: 'Здравствуйте! Добавите меня в контакты?',
  })
  world(state).requests.set(request.id, {
    id: request.id,
    sender_id: vera.id,
    recipient_id: demo.id,
    conversation_id: request.conversation_id,
    body: request.body,
  })

  const team = createConversation(state, {
    kind: 'group',
    name: 'Команда',
    slug: 'team',
    ownerId: demo.id,
    members: [anna.id, boris.id, weather.id],
  })
  talk(state, team, [anna.id, boris.id, demo.id], 130, { step: 45 * 60 * 1000 })
  const pinned = world(state).byConversation.get(team.id).at(-5)
  pinned.pins.shared = true

  const news = createConversation(state, {
    kind: 'channel',
    name: 'Новости сервера',
    slug: 'news',
    ownerId: admin.id,
    members: [demo.id, anna.id],
  })
  talk(state, news, [admin.id], 8, {
    step: 12 * HOUR,
    text: [
      'Сервер обновлён до новой версии #обновления',
      'Плановые работы в субботу #работы',
      'Добавлены реакции на сообщения #обновления',
    ],
  })
  const post = world(state).byConversation.get(news.id).at(-1)
  const thread = createConversation(state, {
    kind: 'discussion',
    name: 'Комментарии',
    ownerId: admin.id,
  })
  thread.post = { channelId: news.id, postId: post.id }
  talk(state, thread, [anna.id, demo.id], 3, {
    text: ['Наконец-то!', 'Работает отлично', 'Спасибо'],
  })
  post.comment_count = 3

  const club = createConversation(state, {
    kind: 'group',
    name: 'Клуб любителей чая',
    slug: 'tea',
    ownerId: anna.id,
    members: [boris.id],
  })
  talk(state, club, [anna.id, boris.id], 20, { text: ['Какой чай сегодня?', 'Пуэр!', 'Улун #чай'] })

  talk(state, personalOf(state, demo.id, 'wall'), [demo.id], 5, {
    step: 24 * HOUR,
    text: ['Мой первый пост #привет', 'Фото с прогулки', 'Читаю интересную книгу #книги'],
  })
  talk(state, personalOf(state, anna.id, 'wall'), [anna.id], 6, {
    step: 18 * HOUR,
    text: ['Новый проект #дизайн', 'Вдохновение дня', 'Палитра осени #дизайн'],
  })
  talk(state, personalOf(state, vera.id, 'wall'), [vera.id], 4, {
    step: 30 * HOUR,
    text: ['Байкал зимой #путешествия', 'Карелия #путешествия'],
  })
  talk(state, personalOf(state, demo.id, 'saved'), [demo.id], 3, {
    text: ['Купить молоко', 'Пароль от Wi-Fi спросить у Бориса', 'Идеи для отпуска'],
  })
}
