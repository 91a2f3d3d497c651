// Long histories to page through (a group, a wall for the feed and a tag), and
// presence: once `server.presence.enabled` is set, contacts hear when a user's
// first socket signs in and when the last one closes. It is off by default so
// that tests which count frames see only what they scripted.
import { addMessage, createConversation, personalOf, setOf, tell, world } from '../world.js'

export const ARCHIVE_SIZE = 420
export const WALL_POSTS = 240
export const ARCHIVE_TAG = 'архив'

function seedArchive(state) {
  const { demo, anna, boris } = state.demo
  const archive = createConversation(state, {
    kind: 'group',
    name: 'Архив проекта',
    slug: 'archive',
    ownerId: anna.id,
    members: [demo.id, boris.id],
  })
  const senders = [anna.id, boris.id, demo.id]
  const start = Date.now() - ARCHIVE_SIZE * 60_000
  for (let i = 0; i < ARCHIVE_SIZE; i += 1) {
    // Every seventh message is several lines long, so rows differ in height.
    const extra = i % 7 === 0 ? '\nподробности\nи ещё строка' : ''
    addMessage(state, {
      conversation_id: archive.id,
      sender_id: senders[i % senders.length],
      body: `Запись архива ${i + 1}${extra}`,
      created_at: new Date(start + i * 60_000).toISOString(),
    })
  }
  // The demo user has read up to the 300th message.
  archive.readBy.set(demo.id, world(state).byConversation.get(archive.id)[299].id)
  state.demo.archive = archive

  // Vera's wall reaches the demo user's feed through a subscription.
  const vera = state.demo.vera
  setOf(world(state).subscriptions, demo.id).add(vera.id)
  const wall = personalOf(state, vera.id, 'wall')
  for (let i = 0; i < WALL_POSTS; i += 1) {
    addMessage(state, {
      conversation_id: wall.id,
      sender_id: vera.id,
      body: `Заметка ${i + 1} #${ARCHIVE_TAG}`,
      created_at: new Date(start + i * 60_000).toISOString(),
    })
  }
}

function trackPresence(server) {
  const { state } = server
  const socketsOf = (userId) =>
    [...server.connections].filter((connection) => connection.userId === userId).length
  const announce = (userId, online) =>
    tell(server, [...setOf(world(state).contacts, userId)], 'presence_changed', {
      user_id: userId,
      online,
    })

  server.presence = { enabled: false }
  const signIn = server.signIn.bind(server)
  server.signIn = (connection, session) => {
    const before = connection.userId
    signIn(connection, session)
    if (before === session.userId || !server.presence.enabled) return
    if (socketsOf(session.userId) === 1) announce(session.userId, true)
    connection.socket.once('close', () => {
      if (!server.presence.enabled) return
      if (connection.userId !== session.userId || socketsOf(session.userId) > 0) return
      const user = state.users.get(session.userId)
      if (user) user.lastSeenAt = new Date().toISOString()
      announce(session.userId, false)
    })
  }
}

export default function register(server) {
  server.addSeed('demo', seedArchive)
  trackPresence(server)
}
