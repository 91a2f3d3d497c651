// The one WebSocket link to the chat server: frames requests, matches replies
// by id, keeps the session token and hands everything else to `onEvent`.

export const OPEN_FAILED = 'Не удалось подключиться к серверу'
export const NO_CONNECTION = 'Нет соединения'
export const REPLY_TIMEOUT = 'Истекло время ожидания ответа'

const OPEN_TIMEOUT_MS = 15000
const REQUEST_TIMEOUT_MS = 15000
const SOCKET_OPEN = 1

// Frame keys the connection itself writes; a payload cannot replace them.
const FRAME_KEYS = new Set(['token', 'id', 'type'])

export function networkError(text) {
  const error = new Error(text)
  error.network = true
  return error
}

function replyError(reply) {
  const code = reply.error_code || reply.error || 'server_error'
  const error = new Error(code)
  error.code = code
  return error
}

function isLegacyFrame(frame) {
  const idless = frame.id === undefined || frame.id === null || frame.id === '' || frame.id === 0
  return idless && (frame.type === 'auth' || frame.type === 'error')
}

export class ServerConnection {
  constructor({
    WebSocket = globalThis.WebSocket,
    setTimeout = globalThis.setTimeout.bind(globalThis),
    clearTimeout = globalThis.clearTimeout.bind(globalThis),
  } = {}) {
    this.WebSocket = WebSocket
    this.timers = { setTimeout, clearTimeout }
    this.socket = null
    this.pending = new Map()
    this.counter = 0
    this.token = ''
    this.onEvent = () => {}
    this.cancelOpen = null
  }

  networkError(text) {
    return networkError(text)
  }

  connect(url) {
    this.close()
    const socket = new this.WebSocket(url)
    this.socket = socket
    return new Promise((resolve, reject) => {
      const timer = this.timers.setTimeout(() => {
        if (this.socket === socket) this.close()
      }, OPEN_TIMEOUT_MS)
      this.cancelOpen = () => {
        this.timers.clearTimeout(timer)
        reject(new Error(OPEN_FAILED))
      }
      socket.onopen = () => {
        if (this.socket !== socket) return
        this.timers.clearTimeout(timer)
        this.cancelOpen = null
        resolve()
      }
      const lost = () => {
        if (this.socket !== socket) return
        this.close()
        this.onEvent({ type: 'disconnected' })
      }
      socket.onerror = lost
      socket.onclose = lost
      socket.onmessage = (event) => this.receive(socket, event.data)
    })
  }

  request(type, payload = {}, timeout = REQUEST_TIMEOUT_MS) {
    const socket = this.socket
    if (!socket || socket.readyState !== SOCKET_OPEN) {
      return Promise.reject(networkError(NO_CONNECTION))
    }
    this.counter += 1
    const id = `web-${this.counter}`
    return new Promise((resolve, reject) => {
      const timer = this.timers.setTimeout(() => {
        this.pending.delete(id)
        reject(networkError(REPLY_TIMEOUT))
      }, timeout)
      this.pending.set(id, (reply) => {
        this.timers.clearTimeout(timer)
        if (reply instanceof Error) reject(reply)
        else if (reply.ok === true) resolve(reply)
        else reject(replyError(reply))
      })
      try {
        socket.send(this.frame(type, payload, id))
      } catch (error) {
        this.pending.delete(id)
        this.timers.clearTimeout(timer)
        reject(error)
      }
    })
  }

  // Compact JSON with the keys in order: token, the payload's own fields, id, type.
  frame(type, payload, id) {
    const frame = Object.create(null)
    frame.token = this.token
    for (const [key, value] of Object.entries(payload ?? {})) {
      if (!FRAME_KEYS.has(key)) frame[key] = value
    }
    frame.id = id
    frame.type = type
    return JSON.stringify(frame)
  }

  receive(socket, text) {
    if (socket !== this.socket) return
    let frame
    try {
      frame = JSON.parse(text)
    } catch {
      return
    }
    if (!frame || typeof frame !== 'object' || Array.isArray(frame)) return
    // An older server answers with an id-less frame; it can only be attributed
    // when a single request is waiting.
    if (isLegacyFrame(frame) && this.pending.size === 1) {
      const [[id, settle]] = this.pending
      this.pending.delete(id)
      settle({ ok: false, error: 'legacy_server_version' })
      return
    }
    const settle = frame.id ? this.pending.get(frame.id) : undefined
    if (!settle) {
      this.onEvent(frame)
      return
    }
    if (frame.ok === true && typeof frame.token === 'string' && frame.token)
      this.token = frame.token
    this.pending.delete(frame.id)
    settle(frame)
  }

  close() {
    const cancelOpen = this.cancelOpen
    this.cancelOpen = null
    if (cancelOpen) cancelOpen()
    const waiting = [...this.pending.values()]
    this.pending.clear()
    for (const settle of waiting) settle(networkError(NO_CONNECTION))
    const socket = this.socket
    if (socket) {
      socket.onopen = null
      socket.onerror = null
      socket.onclose = null
      socket.onmessage = null
      socket.close()
    }
    this.socket = null
    this.token = ''
  }
}
