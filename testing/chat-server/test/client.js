// A bare protocol client for the server's own tests.
import WebSocket from 'ws'

export async function openClient(url) {
  const socket = new WebSocket(url)
  const frames = []
  const waiting = []
  let counter = 0
  socket.on('message', (data) => {
    const frame = JSON.parse(data.toString())
    frames.push(frame)
    for (const waiter of [...waiting]) {
      if (waiter.match(frame)) {
        waiting.splice(waiting.indexOf(waiter), 1)
        waiter.resolve(frame)
      }
    }
  })
  await new Promise((resolve, reject) => {
    socket.once('open', resolve)
    socket.once('error', reject)
  })
  const client = {
    socket,
    frames,
    token: '',
    next(match, timeout = 3000) {
      const found = frames.find(match)
      if (found) return Promise.resolve(found)
      return new Promise((resolve, reject) => {
        const waiter = { match, resolve }
        waiting.push(waiter)
        setTimeout(() => reject(new Error('no such frame came')), timeout).unref()
      })
    },
    send(type, payload = {}) {
      counter += 1
      const id = `t-${counter}`
      socket.send(JSON.stringify({ token: client.token, ...payload, id, type }))
      return id
    },
    async request(type, payload) {
      const id = client.send(type, payload)
      return client.next((frame) => frame.id === id)
    },
    close() {
      socket.terminate()
    },
  }
  return client
}
