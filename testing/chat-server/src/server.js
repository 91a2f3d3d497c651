// The stand-in chat server: one HTTP server carrying the WebSocket at /ws and
// plain HTTP paths (/media/...) that pages of any origin may call. Request
// types and paths are added by the files in handlers/, loaded in file-name order.
import { createServer } from 'node:http'
import { readdir } from 'node:fs/promises'
import { fileURLToPath, pathToFileURL } from 'node:url'
import { WebSocketServer } from 'ws'
import { ServerError } from './errors.js'
import { createState } from './state.js'
import { seed as runSeed } from './seed.js'
import { createControl } from './control.js'

const HANDLERS_DIR = fileURLToPath(new URL('./handlers/', import.meta.url))

const CORS_HEADERS = {
  'Access-Control-Allow-Origin': '*',
  'Access-Control-Allow-Methods': 'GET, POST, PUT, DELETE, OPTIONS',
  'Access-Control-Allow-Headers': 'Authorization, Content-Type, X-File-Name-Base64',
  'Access-Control-Max-Age': '600',
}

export class ChatServer {
  constructor({ state = createState() } = {}) {
    this.state = state
    this.handlers = new Map() // request type -> { fn, auth }
    this.routes = new Map() // "METHOD /path" -> fn
    this.connections = new Set()
    this.seedSteps = {} // world name -> steps added by handler files
    this.control = createControl(this)
    this.http = createServer((req, res) => this.onHttp(req, res))
    this.wss = new WebSocketServer({ noServer: true })
    this.http.on('upgrade', (req, socket, head) => this.onUpgrade(req, socket, head))
    this.route('GET', '/media/updates', (ctx) => this.control.answerUpdateFeed(ctx))
  }

  // Registers a request type. Unless `auth` is false the frame's token must name a live session.
  handle(type, fn, { auth = true } = {}) {
    this.handlers.set(type, { fn, auth })
  }

  // Registers an HTTP path (/media/..., the branding document). A path ending in "/"
  // matches everything below it.
  route(method, path, fn) {
    this.routes.set(`${method.toUpperCase()} ${path}`, fn)
  }

  // Adds a step to a named world ("demo", "empty"); steps run after the built-in
  // accounts exist, in handler-file order, with (state, accounts).
  addSeed(name, step) {
    ;(this.seedSteps[name] ??= []).push(step)
  }

  // Pushes an event to every socket signed in as `userId`; returns how many got it.
  emitTo(userId, type, data) {
    let count = 0
    for (const connection of this.connections) {
      if (connection.userId === userId) count += this.send(connection, { type, data }) ? 1 : 0
    }
    return count
  }

  emitToSession(token, type, data) {
    let count = 0
    for (const connection of this.connections) {
      if (connection.token === token) count += this.send(connection, { type, data }) ? 1 : 0
    }
    return count
  }

  send(connection, frame) {
    if (connection.socket.readyState !== connection.socket.OPEN) return false
    connection.socket.send(typeof frame === 'string' ? frame : JSON.stringify(frame))
    return true
  }

  sessionUser(token) {
    const session = token ? this.state.sessions.get(token) : null
    return session ? (this.state.users.get(session.userId) ?? null) : null
  }

  // Binds a socket to a session, so that events for that user reach it.
  signIn(connection, session) {
    connection.token = session.token
    connection.userId = session.userId
  }

  async loadHandlers(dir = HANDLERS_DIR) {
    const files = (await readdir(dir))
      .filter((name) => name.endsWith('.js') && !name.endsWith('.test.js'))
      .sort()
    for (const name of files) {
      const module = await import(pathToFileURL(dir + name).href)
      module.default(this)
    }
  }

  listen(port, host) {
    return new Promise((resolve, reject) => {
      this.http.once('error', reject)
      this.http.listen(port, host, () => {
        this.http.off('error', reject)
        this.port = this.http.address().port
        const hostPart = host.includes(':') ? `[${host}]` : host
        this.httpBase = `http://${hostPart}:${this.port}`
        this.wsUrl = `ws://${hostPart}:${this.port}/ws`
        resolve(this)
      })
    })
  }

  async close() {
    this.control.reset()
    for (const connection of this.connections) connection.socket.terminate()
    this.control.releaseHungUpgrades()
    await new Promise((resolve) => this.wss.close(resolve))
    this.http.closeAllConnections()
    await new Promise((resolve) => this.http.close(resolve))
  }

  onUpgrade(req, socket, head) {
    const url = new URL(req.url, 'http://localhost')
    if (url.pathname !== '/ws') {
      socket.end('HTTP/1.1 404 Not Found\r\nConnection: close\r\nContent-Length: 0\r\n\r\n')
      return
    }
    if (this.control.interceptUpgrade(socket)) return
    this.wss.handleUpgrade(req, socket, head, (ws) => this.onSocket(ws, url))
  }

  onSocket(ws, url) {
    const connection = {
      id: this.control.nextConnectionId(),
      socket: ws,
      query: Object.fromEntries(url.searchParams),
      token: '',
      userId: null,
    }
    this.connections.add(connection)
    this.control.connected(connection)
    ws.on('message', (data, isBinary) => {
      if (!isBinary) this.onFrame(connection, data.toString())
    })
    ws.on('close', () => this.connections.delete(connection))
    ws.on('error', () => {})
    if (this.control.closeNewSockets) ws.close(1013, 'refused')
  }

  async onFrame(connection, text) {
    let frame
    try {
      frame = JSON.parse(text)
    } catch {
      frame = null
    }
    this.control.logFrame(connection, text, frame)
    if (!frame || typeof frame !== 'object' || Array.isArray(frame)) return
    const type = typeof frame.type === 'string' ? frame.type : ''
    const rule = this.control.takeRule(type)
    if (rule?.swallow) return
    const reply = rule?.reply
      ? { id: frame.id, ...rule.reply }
      : await this.answer(connection, frame, type)
    await this.control.deliver(connection, type, reply)
  }

  async answer(connection, frame, type) {
    const extra = {}
    try {
      const handler = this.handlers.get(type)
      if (!handler) throw new ServerError('unknown_event_type')
      const token = typeof frame.token === 'string' ? frame.token : ''
      const user = this.sessionUser(token)
      if (handler.auth && !user) {
        throw new ServerError(token ? 'invalid_or_expired_session' : 'authenticate_first')
      }
      if (user) this.signIn(connection, this.state.sessions.get(token))
      const ctx = {
        server: this,
        state: this.state,
        connection,
        socket: connection.socket,
        token,
        user,
        reply: extra,
        emit: (eventType, data) => this.send(connection, { type: eventType, data }),
        emitTo: (userId, eventType, data) => this.emitTo(userId, eventType, data),
      }
      const data = await handler.fn(ctx, frame)
      return { id: frame.id, ok: true, data: data ?? null, ...extra }
    } catch (error) {
      if (!(error instanceof ServerError)) console.error(`chat-server: "${type}" failed:`, error)
      const code = error instanceof ServerError ? error.code : 'server_error'
      return { id: frame.id, ok: false, error_code: code }
    }
  }

  async onHttp(req, res) {
    const url = new URL(req.url, 'http://localhost')
    this.control.logHttp(req, url)
    for (const [name, value] of Object.entries(CORS_HEADERS)) res.setHeader(name, value)
    if (req.method === 'OPTIONS') {
      res.writeHead(204)
      return res.end()
    }
    const fault = this.control.takeHttpFault(req.method, url.pathname)
    if (fault?.trickle) this.control.trickle(req, fault.trickle)
    else if (fault) return this.control.answerHttpFault(req, res, fault)
    const fn = this.findRoute(req.method, url.pathname)
    if (!fn) return sendJson(res, 404, { error: 'not_found' })
    const authorization = req.headers.authorization ?? ''
    const token = authorization.startsWith('Bearer ') ? authorization.slice(7) : ''
    const ctx = {
      server: this,
      state: this.state,
      req,
      res,
      url,
      token,
      user: this.sessionUser(token),
    }
    try {
      const result = await fn(ctx)
      if (!res.headersSent && result !== undefined) sendJson(res, result.status ?? 200, result.body)
    } catch (error) {
      if (!(error instanceof ServerError))
        console.error(`chat-server: ${req.method} ${url.pathname}:`, error)
      const code = error instanceof ServerError ? error.code : 'server_error'
      if (!res.headersSent)
        sendJson(res, error.status ?? (code === 'server_error' ? 500 : 400), { error: code })
    }
  }

  findRoute(method, pathname) {
    const exact = this.routes.get(`${method} ${pathname}`)
    if (exact) return exact
    let best = null
    for (const [key, fn] of this.routes) {
      const [routeMethod, path] = key.split(' ')
      if (routeMethod === method && path.endsWith('/') && pathname.startsWith(path)) {
        if (!best || path.length > best.path.length) best = { path, fn }
      }
    }
    return best?.fn ?? null
  }
}

export function sendJson(res, status, body) {
  res.writeHead(status, { 'Content-Type': 'application/json; charset=utf-8' })
  res.end(JSON.stringify(body))
}

export async function startServer({
  host = '127.0.0.1',
  port = 7474,
  seed = 'demo',
  accounts,
} = {}) {
  const server = new ChatServer()
  await server.loadHandlers()
  await runSeed(server.state, seed, accounts, server.seedSteps)
  return server.listen(port, host)
}
