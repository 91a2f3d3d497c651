// Additions to the demo world so that the channels section shows each of its cases (a channel
// of the demo user's own and one the demo user has not joined) and the groups section one
// more group of someone else's. Runs after 90-demo-world.js, whose people it uses.
import { addMessage, createConversation } from '../world.js'

const HOUR = 3600_000

function seedExtras(state) {
  const now = Date.now()
  const { demo, anna, vera } = state.demo
  const post = (conversation, sender, body, at) =>
    addMessage(state, {
      conversation_id: conversation.id,
      sender_id: sender.id,
      body,
      created_at: new Date(at).toISOString(),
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
}

export default function register(server) {
  server.addSeed('demo', seedExtras)
}
