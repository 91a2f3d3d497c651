// The reference for the timeline: sign in over a socket of its own, ask for the same
// history pages and paint their texts as a plain list.
const params = new URLSearchParams(location.search)
const socket = new WebSocket(params.get('endpoint'))
const waiting = new Map()
let token = ''
let counter = 0

function request(type, fields = {}) {
  const id = `r-${++counter}`
  socket.send(JSON.stringify({ token, id, type, ...fields }))
  return new Promise((resolve) => waiting.set(id, resolve))
}

socket.onmessage = (message) => {
  const frame = JSON.parse(message.data)
  waiting.get(frame.id)?.(frame)
  waiting.delete(frame.id)
}

const list = document.getElementById('list')
let messages = []

function paint() {
  list.replaceChildren(
    ...messages.map((entry) => {
      const item = document.createElement('li')
      item.textContent = entry.body
      return item
    }),
  )
}

// Resolves once what is in the list has been painted: the frame after it was
// put in place has run, and a task after it. The timeline's page ends its
// opening at the same point.
const painted = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve)))

let conversationId = null
window.openConversation = async (id) => {
  conversationId = id
  const reply = await request('history', { conversation_id: id })
  messages = [...(reply.data ?? [])].reverse()
  paint()
  list.scrollTop = list.scrollHeight
  await painted()
  return messages.length
}

window.loadAll = async () => {
  for (;;) {
    const reply = await request('history', {
      conversation_id: conversationId,
      before_id: messages[0].id,
    })
    const page = reply.data ?? []
    messages = [...page.reverse(), ...messages]
    paint()
    if (page.length < 100) {
      await painted()
      return messages.length
    }
  }
}

window.closeConversation = () => {
  messages = []
  list.replaceChildren()
}

socket.onopen = async () => {
  const reply = await request('login', {
    email: params.get('email'),
    password: params.get('password'),
    name: '',
  })
  token = reply.token
  window.ready = true
}
