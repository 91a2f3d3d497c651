// The store's event handler against the bare cost of reading the same frames:
// 10,000 "message" events for other chats and 1,000 for the open chat, parsed
// and dispatched, against a loop that only parses them. Goal: dispatching adds
// at most 3× the parse cost (subject / reference <= 4), and no event is lost.
//
// The connection is a recorder: the acknowledgements the handler sends are
// counted, not written to a socket, so the figure is the handler's own cost.
//
//   node bench/store-events.js
// The store's own copy of Vue: its reactive updates are flushed by `nextTick`.
import { nextTick } from '../web/node_modules/vue/index.mjs'
import { useMessenger } from '../web/src/store/index.js'

const OTHER_CHATS = 10_000
const OPEN_CHAT = 1_000
const CHATS = 60
const CONTACTS = 30
const ROUNDS = 9
const TARGET = 4

const USER_ID = 1
const OPEN_ID = 1000

// Counts the requests by type and answers at once, adding as little as it can.
function recorder() {
  const sent = new Map()
  const answered = Promise.resolve({ ok: true, data: null })
  return {
    sent,
    token: 'bench',
    onEvent: () => {},
    request(type) {
      sent.set(type, (sent.get(type) ?? 0) + 1)
      return answered
    },
    connect: async () => {},
    close() {},
  }
}

function memoryStorage() {
  const items = new Map()
  return {
    getItem: (key) => items.get(key) ?? null,
    setItem: (key, value) => items.set(key, String(value)),
    removeItem: (key) => items.delete(key),
    key: (index) => [...items.keys()][index] ?? null,
    get length() {
      return items.size
    },
  }
}

const message = (id, conversationId, senderId) => ({
  id,
  conversation_id: conversationId,
  sender_id: senderId,
  sender_name: `Собеседник ${senderId}`,
  avatar_url: '',
  body: `Сообщение номер ${id}: немного текста, **разметка** и ссылка https://example.org/${id}`,
  created_at: new Date(1_700_000_000_000 + id * 1000).toISOString(),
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
  wall_post: false,
  source_kind: 'group',
  pending: false,
  delivered: false,
  read: false,
})

// Frames as the socket delivers them: other chats and the open chat interleaved.
function frames() {
  const texts = []
  let id = 10_000
  for (let i = 0; i < OTHER_CHATS + OPEN_CHAT; i += 1) {
    id += 1
    const open = i % 11 === 10
    const chat = open ? OPEN_ID : OPEN_ID + 1 + (i % (CHATS - 1))
    const sender = 2 + (i % CONTACTS)
    texts.push(JSON.stringify({ type: 'message', data: message(id, chat, sender) }))
  }
  return texts
}

function freshStore() {
  const connection = recorder()
  const vm = useMessenger({
    connection,
    storage: memoryStorage(),
    credentials: {
      remember: async () => {},
      recall: async () => null,
      forget: async () => {},
    },
    location: { hostname: '127.0.0.1', search: '' },
    WebSocket: class {},
    document: new EventTarget(),
    window: new EventTarget(),
    matchMedia: () => null,
    toast: () => {},
  })
  const conversations = Array.from({ length: CHATS }, (_, i) => ({
    id: OPEN_ID + i,
    kind: 'group',
    name: `Группа ${i}`,
    unread_count: 0,
    last_message: null,
    push_muted: false,
  }))
  const contacts = Array.from({ length: CONTACTS }, (_, i) => ({
    id: 2 + i,
    name: `Собеседник ${2 + i}`,
    unread_count: 0,
    online: false,
  }))
  Object.assign(vm, {
    userId: USER_ID,
    signedIn: true,
    connected: true,
    conversations,
    contacts,
    selected: conversations[0],
    messages: Array.from({ length: 100 }, (_, i) => message(i + 1, OPEN_ID, 2 + (i % CONTACTS))),
  })
  return { vm, connection }
}

function check({ vm, connection }) {
  const unread = (list) => list.reduce((sum, entry) => sum + entry.unread_count, 0)
  const acks = connection.sent.get('message_delivered') ?? 0
  const problems = []
  if (vm.messages.length !== 100 + OPEN_CHAT) problems.push(`shown ${vm.messages.length}`)
  if (unread(vm.conversations) !== OTHER_CHATS)
    problems.push(`chat unread ${unread(vm.conversations)}`)
  if (unread(vm.contacts) !== OTHER_CHATS) problems.push(`contact unread ${unread(vm.contacts)}`)
  if (acks !== OTHER_CHATS + OPEN_CHAT) problems.push(`acknowledged ${acks}`)
  if (problems.length) throw new Error(`events were lost: ${problems.join(', ')}`)
}

async function dispatchRun(texts) {
  const store = freshStore()
  await nextTick()
  const start = performance.now()
  for (const text of texts) store.connection.onEvent(JSON.parse(text))
  await nextTick()
  const time = performance.now() - start
  check(store)
  return time
}

let sink = 0
function parseRun(texts) {
  const start = performance.now()
  for (const text of texts) sink += JSON.parse(text).data.id
  return performance.now() - start
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]

async function main() {
  const texts = frames()
  await dispatchRun(texts)
  parseRun(texts)
  const subject = []
  const reference = []
  for (let round = 0; round < ROUNDS; round += 1) {
    reference.push(parseRun(texts))
    subject.push(await dispatchRun(texts))
  }
  const s = median(subject)
  const r = median(reference)
  const ratio = s / r
  const over = ratio > TARGET
  const rows = [
    ['benchmark', 'subject', 'reference', 'ratio', 'target'],
    [
      `events: ${OTHER_CHATS} other + ${OPEN_CHAT} open chat`,
      `${s.toFixed(2)} ms`,
      `${r.toFixed(2)} ms`,
      `${ratio.toFixed(2)}${over ? ' !' : ''}`,
      `<= ${TARGET.toFixed(2)}`,
    ],
  ]
  const widths = rows[0].map((_, i) => Math.max(...rows.map((row) => row[i].length)))
  for (const row of rows) console.log(row.map((cell, i) => cell.padEnd(widths[i])).join('   '))
  console.log('no event lost: every message shown, counted and acknowledged')
  if (sink < 0) console.log(sink)
  process.exitCode = over ? 1 : 0
}

await main()
