// Scripting of the server from the test process: what a real server does
// only on bad days (slow, out of order, failing, silent, old, gone) on demand.

export function createControl(server) {
  let connectionIds = 0
  let rules = new Map() // request type -> list of one-shot rules
  let delays = new Map() // request type -> ms
  let holds = new Map() // request type -> list of held replies
  let refusal = null // null, "http503", "close" or "hang"
  let hungUpgrades = new Set()
  let timers = new Set()
  let waiters = new Set()
  let updateFeed = { status: 404, body: { error: 'not_found' } }
  let httpFaults = [] // one-shot { method, path, fault }, in the order given
  let stalledHttp = new Set() // requests met by a stall, closed on reset

  const addRule = (type, rule, times) => {
    const list = rules.get(type) ?? []
    for (let i = 0; i < times; i += 1) list.push(rule)
    rules.set(type, list)
  }

  const matches = (connection, target) => {
    if (target === undefined || target === null) return true
    if (typeof target === 'number') return connection.userId === target
    if (typeof target === 'string') return connection.token === target
    return (
      (target.userId === undefined || connection.userId === target.userId) &&
      (target.token === undefined || connection.token === target.token) &&
      (target.connectionId === undefined || connection.id === target.connectionId)
    )
  }

  const notify = () => {
    for (const waiter of waiters) waiter.check()
  }

  const control = {
    // Every text frame received, in order: { connectionId, userId, text, frame }.
    frames: [],
    // Every HTTP request received: { method, path, query, headers }.
    http: [],
    // Every socket accepted: { id, query } (query: the /ws URL's parameters).
    sockets: [],

    get closeNewSockets() {
      return refusal === 'close'
    },

    framesOf(type) {
      return control.frames.filter((entry) => entry.frame?.type === type)
    },

    clearLog() {
      control.frames.length = 0
      control.http.length = 0
      control.sockets.length = 0
    },

    // Resolves with the first logged frame (from now or earlier) that `predicate` accepts.
    waitForFrame(predicate, timeout = 5000) {
      return waitFor(() => control.frames.find((entry) => predicate(entry.frame, entry)), timeout)
    },

    waitForSockets(count, timeout = 5000) {
      return waitFor(
        () => (server.connections.size >= count ? server.connections.size : null),
        timeout,
      )
    },

    // Pushes the event { type, data }. `target`: a user id, a session token,
    // { userId, token, connectionId }, or nothing for every socket.
    push(target, type, data) {
      return control.sendRaw(target, { type, data })
    },

    // Sends a frame exactly as given (an object is sent as JSON, a string as is).
    sendRaw(target, frame) {
      let count = 0
      for (const connection of server.connections) {
        if (matches(connection, target)) count += server.send(connection, frame) ? 1 : 0
      }
      return count
    },

    // The id-less frame an older server answers with.
    sendLegacy(target, type = 'error', fields = { message: 'unknown request' }) {
      return control.sendRaw(target, { type, ...fields })
    },

    // Answers the next `times` requests of `type` with the failed reply `code`
    // (`fields` are added to the reply frame, e.g. a token).
    failNext(type, code, { times = 1, key = 'error_code', ...fields } = {}) {
      const reply = { ok: false, ...fields }
      if (code !== undefined) reply[key] = code
      addRule(type, { reply }, times)
    },

    // Answers the next request of `type` with these reply fields (the id is added).
    replyNext(type, fields, { times = 1 } = {}) {
      addRule(type, { reply: fields }, times)
    },

    // The next `times` requests of `type` are never answered.
    swallowNext(type, { times = 1 } = {}) {
      addRule(type, { swallow: true }, times)
    },

    // Replies to `type` wait `ms` before they go out; 0 clears the delay.
    delay(type, ms) {
      if (ms > 0) delays.set(type, ms)
      else delays.delete(type)
    },

    // Replies to `type` are kept back until `release`.
    hold(type) {
      if (!holds.has(type)) holds.set(type, [])
    },

    held(type) {
      return (holds.get(type) ?? []).map((entry) => entry.reply)
    },

    waitForHeld(type, count, timeout = 5000) {
      return waitFor(
        () => ((holds.get(type)?.length ?? 0) >= count ? control.held(type) : null),
        timeout,
      )
    },

    // Sends the held replies of `type` and stops holding. `order`: "sent" or
    // "reverse", or a list of indexes into the held list.
    release(type, order = 'sent') {
      const list = holds.get(type) ?? []
      holds.delete(type)
      let picked = list
      if (order === 'reverse') picked = [...list].reverse()
      else if (Array.isArray(order)) picked = order.map((index) => list[index])
      for (const entry of picked) server.send(entry.connection, entry.reply)
      return picked.length
    },

    // Closes matching sockets from the server side: "close" (a close frame) or
    // "terminate" (the TCP connection dropped without one).
    dropSockets(target, mode = 'close') {
      let count = 0
      for (const connection of [...server.connections]) {
        if (!matches(connection, target)) continue
        if (mode === 'terminate') connection.socket.terminate()
        else connection.socket.close(1001, 'going away')
        count += 1
      }
      return count
    },

    // New WebSocket connections: null accepts them; "http503" refuses the
    // upgrade; "close" accepts and closes at once; "hang" never answers.
    refuse(mode = 'http503') {
      refusal = mode || null
      if (!refusal) control.releaseHungUpgrades()
    },

    // Ends every session of a user (or one token): later requests with that token fail.
    expireSessions(target) {
      for (const [token, session] of server.state.sessions) {
        if (target === token || target === session.userId) server.state.sessions.delete(token)
      }
    },

    // The next `times` HTTP requests of `method` to `path` (a path ending in "/"
    // covers everything below it) meet `fault` instead of their route:
    // { drop: true } drops the connection without an answer; { cut: true } sends
    // the headers of a success and part of the body, then drops it;
    // { stall: true } stops reading and never answers (until `reset`);
    // { status, type, body } is answered exactly. Unlike these, { trickle: { bytes,
    // every } } still reaches the route, but its body is read no faster than
    // `bytes` each `every` ms: an upload over a slow link.
    breakNextHttp(method, path, fault, { times = 1 } = {}) {
      for (let i = 0; i < times; i += 1) {
        httpFaults.push({ method: method.toUpperCase(), path, fault })
      }
    },

    // What GET /media/updates answers: a status and a JSON body (404 by default).
    setUpdateFeed(body, status = 200) {
      updateFeed = body === null ? { status: 404, body: { error: 'not_found' } } : { status, body }
    },

    reset() {
      rules = new Map()
      delays = new Map()
      holds = new Map()
      refusal = null
      updateFeed = { status: 404, body: { error: 'not_found' } }
      httpFaults = []
      for (const timer of timers) clearTimeout(timer)
      timers = new Set()
      for (const waiter of waiters) waiter.fail(new Error('chat-server control reset'))
      control.releaseHungUpgrades()
      for (const req of stalledHttp) req.socket.destroy()
      stalledHttp = new Set()
    },

    // --- used by the server itself

    nextConnectionId() {
      connectionIds += 1
      return connectionIds
    },

    connected(connection) {
      control.sockets.push({ id: connection.id, query: connection.query })
      notify()
    },

    logFrame(connection, text, frame) {
      control.frames.push({ connectionId: connection.id, userId: connection.userId, text, frame })
      notify()
    },

    logHttp(req, url) {
      control.http.push({
        method: req.method,
        path: url.pathname,
        query: Object.fromEntries(url.searchParams),
        headers: { ...req.headers },
      })
    },

    takeHttpFault(method, pathname) {
      const at = httpFaults.findIndex(
        (entry) =>
          entry.method === method &&
          (entry.path === pathname ||
            (entry.path.endsWith('/') && pathname.startsWith(entry.path))),
      )
      return at < 0 ? null : httpFaults.splice(at, 1)[0].fault
    },

    // Answers a request with a scripted fault, once its body has been read.
    async answerHttpFault(req, res, fault) {
      if (fault.stall) {
        // Unread, the body backs up into the client once the socket buffers are
        // full. Not reading, the server cannot see the client leave either.
        req.pause()
        stalledHttp.add(req)
        return
      }
      req.resume()
      if (!req.readableEnded) await new Promise((resolve) => req.once('end', resolve))
      if (fault.drop) {
        req.socket.destroy()
        return
      }
      if (fault.cut) {
        const part = Buffer.from('partial body')
        res.writeHead(200, {
          'Content-Type': fault.type ?? 'application/octet-stream',
          'Content-Length': part.length * 100,
        })
        res.write(part, () => res.socket?.destroy())
        return
      }
      res.writeHead(fault.status ?? 200, { 'Content-Type': fault.type ?? 'text/plain' })
      res.end(fault.body ?? '')
    },

    // Lets `req` deliver at most `bytes` of its body each `every` ms; its
    // readers see the same chunks, only later.
    trickle(req, { bytes, every }) {
      let taken = 0
      req.on('data', (chunk) => {
        taken += chunk.length
        if (taken < bytes) return
        taken = 0
        req.pause()
        const timer = setTimeout(() => {
          timers.delete(timer)
          req.resume()
        }, every)
        timers.add(timer)
      })
    },

    takeRule(type) {
      const list = rules.get(type)
      return list?.length ? list.shift() : null
    },

    async deliver(connection, type, reply) {
      const ms = delays.get(type)
      if (ms) {
        await new Promise((resolve) => {
          const timer = setTimeout(() => {
            timers.delete(timer)
            resolve()
          }, ms)
          timers.add(timer)
        })
      }
      const held = holds.get(type)
      if (held) {
        held.push({ connection, reply })
        notify()
      } else server.send(connection, reply)
    },

    // Returns true when the upgrade was dealt with here instead of being accepted.
    interceptUpgrade(socket) {
      if (refusal === 'http503') {
        socket.end(
          'HTTP/1.1 503 Service Unavailable\r\nConnection: close\r\nContent-Length: 0\r\n\r\n',
        )
        return true
      }
      if (refusal === 'hang') {
        hungUpgrades.add(socket)
        socket.on('close', () => hungUpgrades.delete(socket))
        socket.on('error', () => {})
        return true
      }
      return false
    },

    releaseHungUpgrades() {
      for (const socket of hungUpgrades) socket.destroy()
      hungUpgrades = new Set()
    },

    answerUpdateFeed() {
      return updateFeed
    },
  }

  function waitFor(probe, timeout) {
    return new Promise((resolve, reject) => {
      const waiter = {
        check() {
          const value = probe()
          if (value === undefined || value === null || value === false) return
          waiter.done()
          resolve(value)
        },
        fail(error) {
          waiter.done()
          reject(error)
        },
        done() {
          clearTimeout(waiter.timer)
          waiters.delete(waiter)
        },
      }
      waiter.timer = setTimeout(
        () => waiter.fail(new Error('chat-server: waited in vain')),
        timeout,
      )
      waiters.add(waiter)
      waiter.check()
    })
  }

  return control
}
