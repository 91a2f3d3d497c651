// Additions to the demo world so that every section of the client shows each of its cases:
// contacts online as well as offline, a second contact request without a first message, a
// channel of the demo user's own, a channel the demo user has not joined and a muted group.
import { randomUUID } from 'node:crypto'
import { createUser, nextId } from '../state.js'
import { addMessage, createConversation, directBetween, world } from '../world.js'

const HOUR = 3600_000

// Demo people who "stay signed in" hold a connection without a socket, so that presence
// reads them as online; nothing is ever sent to it and closing the server drops it.
function residentConnection(server, user) {
  server.connections.add({
    id: `resident-${user.id}`,
    userId: user.id,
    token: '',
    query: {},
    socket: { readyState: 3, OPEN: 1, terminate() {}, close() {}, send() {} },
  })
}

function seedExtras(server, state) {
  const now = Date.now()
  const { demo, anna, vera } = state.demo
  const post = (conversation, sender, body, at) =>
    addMessage(state, {
      conversation_id: conversation.id,
      sender_id: sender.id,
      body,
      created_at: new Date(at).toISOString(),
    })

  residentConnection(server, anna)
  for (const user of state.users.values())
    if (user.bot || user.systemBot) residentConnection(server, user)

  return createUser(state, {
    email: 'grigory@quillet.local',
    password: randomUUID(),
    name: 'Григорий Волков',
  }).then((grigory) => {
    const id = nextId(state, 'request')
    world(state).requests.set(id, {
      id,
      sender_id: grigory.id,
      recipient_id: demo.id,
      conversation_id: directBetween(state, grigory.id, demo.id).id,
      body: '',
    })

    const notes = createConversation(state, {
      kind: 'channel',
      name: 'Заметки демо',
      slug: 'demo-notes',
      ownerId: demo.id,
      members: [anna.id],
    })
    post(notes, demo, 'Первый пост в моём канале', now - 70 * HOUR)

    const travel = createConversation(state, {
      kind: 'channel',
      name: 'Путешествия',
      slug: 'travel',
      ownerId: vera.id,
      members: [anna.id],
    })
    post(travel, vera, 'Карелия в октябре: маршрут и советы', now - 50 * HOUR)

    const books = createConversation(state, {
      kind: 'group',
      name: 'Книжный клуб',
      slug: 'books',
      ownerId: anna.id,
      members: [demo.id, vera.id],
    })
    post(books, vera, 'В этом месяце читаем «Мастера и Маргариту»', now - 26 * HOUR)
    for (let i = 1; i <= 3; i += 1) {
      post(books, anna, `Глава ${i}: обсуждаем в субботу`, now - (21 - i) * HOUR)
    }
    books.muted.add(demo.id)
  })
}

export default function register(server) {
  server.addSeed('demo', (state) => seedExtras(server, state))
}
