import { afterAll, afterEach, beforeAll, describe, expect, test } from 'vitest'
import {
  NO_CONNECTION,
  OPEN_FAILED,
  REPLY_TIMEOUT,
  ServerConnection,
  networkError,
} from './ServerConnection.js'
import {
  NodeWebSocket,
  createConnection,
  demoAccounts,
  signedInConnection,
  startChatServer,
} from './testing.js'

const { demo } = demoAccounts()
let server
const connections = []

beforeAll(async () => {
  server = await startChatServer()
})
afterEach(() => {
  for (const connection of connections.splice(0)) connection.close()
  server.control.reset()
})
afterAll(() => server.close())

function track(connection) {
  connections.push(connection)
  return connection
}

// Collects what reaches onEvent.
function recordEvents(connection) {
  const events = []
  connection.onEvent = (frame) => events.push(frame)
  return events
}

const nextTurn = (ms = 50) => new Promise((resolve) => setTimeout(resolve, ms))

async function rejection(promise) {
  try {
    await promise
  } catch (error) {
    return error
  }
  throw new Error('expected a rejection')
}

function lastFrameText(type) {
  return server.control.framesOf(type).at(-1).text
}

describe('request frames', () => {
  test('the first request is web-1 with its keys in frame order, and numbers run on across reconnects', async () => {
    const connection = track(createConnection())
    await connection.connect(server.wsUrl)
    const reply = await connection.request('login', {
      email: demo.email,
      password: demo.password,
      name: 'Демо',
    })
    expect(reply.id).toBe('web-1')
    expect(lastFrameText('login')).toBe(
      `{"token":"","email":"${demo.email}","password":"${demo.password}","name":"Демо","id":"web-1","type":"login"}`,
    )
    connection.close()
    await connection.connect(server.wsUrl)
    await rejection(connection.request('profile'))
    expect(lastFrameText('profile')).toBe('{"token":"","id":"web-2","type":"profile"}')
    const other = track(createConnection())
    await other.connect(server.wsUrl)
    expect((await rejection(other.request('profile'))).code).toBe('authenticate_first')
    expect(lastFrameText('profile')).toContain('"id":"web-1"')
  })

  test('a payload cannot replace the token, id or type, and absent fields are left out', async () => {
    const connection = track(await signedInConnection(server))
    await connection.request('profile', {
      token: 'forged',
      id: 'web-999',
      type: 'login',
      before_id: undefined,
      kind: 'wall',
    })
    const text = lastFrameText('profile')
    expect(text).toBe(
      `{"token":"${connection.token}","kind":"wall","id":"web-${connection.counter}","type":"profile"}`,
    )
  })

  test('a request while the socket opens fails at once and uses no id', async () => {
    const connection = track(createConnection())
    const opening = connection.connect(server.wsUrl)
    const error = await rejection(connection.request('profile'))
    expect(error).toMatchObject({ message: NO_CONNECTION, network: true })
    expect(connection.counter).toBe(0)
    await opening
    await rejection(connection.request('profile'))
    expect(lastFrameText('profile')).toContain('"id":"web-1"')
  })

  test('a payload that cannot be written fails with the thrown error and leaves nothing waiting', async () => {
    const connection = track(await signedInConnection(server))
    const error = await rejection(connection.request('profile', { big: 1n }))
    expect(error).toBeInstanceOf(TypeError)
    expect(error.network).toBeUndefined()
    expect(connection.pending.size).toBe(0)
  })

  test('without a socket a request fails with a link failure', async () => {
    const connection = new ServerConnection({ WebSocket: NodeWebSocket })
    expect(await rejection(connection.request('profile'))).toMatchObject({
      message: NO_CONNECTION,
      network: true,
    })
    expect(networkError('x')).toMatchObject({ message: 'x', network: true })
  })
})

describe('replies', () => {
  test('the session token is taken from successful replies only', async () => {
    const connection = track(createConnection())
    await connection.connect(server.wsUrl)
    const login = await connection.request('login', { email: demo.email, password: demo.password })
    expect(connection.token).toBe(login.token)
    expect(login.user_id).toBe(server.state.demo.demo.id)

    server.control.replyNext('profile', { ok: true, data: {}, token: 'renewed' })
    await connection.request('profile')
    expect(connection.token).toBe('renewed')

    const cases = [
      { ok: false, error_code: 'profile_unavailable', token: 'from-a-failure' },
      { ok: 'true', data: {}, token: 'not-strictly-ok' },
      { ok: true, data: {}, token: '' },
    ]
    for (const fields of cases) {
      server.control.replyNext('profile', fields)
      await connection.request('profile').catch(() => {})
      expect(connection.token).toBe('renewed')
    }
  })

  test.each([
    [
      'error_code before error',
      { error_code: 'invalid_credentials', error: 'other' },
      'invalid_credentials',
    ],
    ['error alone', { error: 'user_not_found' }, 'user_not_found'],
    ['no code at all', {}, 'server_error'],
  ])('a failed reply carries its code: %s', async (_name, fields, code) => {
    const connection = track(await signedInConnection(server))
    server.control.replyNext('profile', { ok: false, ...fields })
    const error = await rejection(connection.request('profile'))
    expect(error).toMatchObject({ message: code, code })
    expect(error.network).toBeUndefined()
  })

  test('replies out of order reach their own requests', async () => {
    const connection = track(await signedInConnection(server))
    server.control.replyNext('profile', { ok: true, data: { n: 1 } })
    server.control.replyNext('profile', { ok: true, data: { n: 2 } })
    server.control.hold('profile')
    const first = connection.request('profile')
    const second = connection.request('profile')
    await server.control.waitForHeld('profile', 2)
    server.control.release('profile', 'reverse')
    expect((await first).data).toEqual({ n: 1 })
    expect((await second).data).toEqual({ n: 2 })
  })

  test('a request times out as a link failure and its late reply goes to onEvent', async () => {
    const connection = track(await signedInConnection(server))
    const events = recordEvents(connection)
    server.control.hold('profile')
    const error = await rejection(connection.request('profile', {}, 100))
    expect(error).toMatchObject({ message: REPLY_TIMEOUT, network: true })
    expect(connection.pending.size).toBe(0)
    server.control.release('profile')
    await expect.poll(() => events.length).toBe(1)
    expect(events[0]).toMatchObject({ id: `web-${connection.counter}`, ok: true })
    expect(events[0].data.email).toBe(demo.email)
  })
})

describe('events and frames that are not replies', () => {
  test('events, stray ids and legacy frames with nothing waiting reach onEvent; junk is ignored', async () => {
    const connection = track(await signedInConnection(server))
    const events = recordEvents(connection)
    const target = connection.token
    server.control.sendRaw(target, 'not json')
    server.control.sendRaw(target, '[1,2]')
    server.control.sendRaw(target, '"text"')
    server.control.sendRaw(target, 'null')
    server.control.push(target, 'presence_changed', { user_id: 3, online: true })
    server.control.sendRaw(target, { id: 'web-12345', ok: true, data: 1 })
    server.control.sendLegacy(target, 'auth')
    await expect.poll(() => events.length).toBe(3)
    await nextTurn()
    expect(events).toEqual([
      { type: 'presence_changed', data: { user_id: 3, online: true } },
      { id: 'web-12345', ok: true, data: 1 },
      { type: 'auth', message: 'unknown request' },
    ])
  })

  test.each([
    ['missing', {}],
    ['null', { id: null }],
    ['empty', { id: '' }],
    ['zero', { id: 0 }],
  ])('the only waiting request fails as legacy_server_version (id %s)', async (_name, idField) => {
    const connection = track(await signedInConnection(server))
    const events = recordEvents(connection)
    server.control.swallowNext('profile')
    const waiting = connection.request('profile')
    await server.control.waitForFrame((frame) => frame?.id === `web-${connection.counter}`)
    server.control.sendRaw(connection.token, { type: 'error', ...idField, message: 'old' })
    expect(await rejection(waiting)).toMatchObject({ code: 'legacy_server_version' })
    expect(connection.pending.size).toBe(0)
    expect(events).toEqual([])
  })

  test('with two requests waiting a legacy frame is an event and both keep waiting', async () => {
    const connection = track(await signedInConnection(server))
    const events = recordEvents(connection)
    server.control.swallowNext('profile', { times: 2 })
    const first = rejection(connection.request('profile'))
    const second = rejection(connection.request('profile'))
    await server.control.waitForFrame((frame) => frame?.id === `web-${connection.counter}`)
    server.control.sendLegacy(connection.token, 'error')
    await expect.poll(() => events.length).toBe(1)
    expect(events[0].type).toBe('error')
    expect(connection.pending.size).toBe(2)
    connection.close()
    expect(await first).toMatchObject({ message: NO_CONNECTION, network: true })
    expect(await second).toMatchObject({ message: NO_CONNECTION, network: true })
  })
})

describe('losing and closing the link', () => {
  test.each(['close', 'terminate'])(
    'a socket dropped by the server (%s) fails waiting requests and says "disconnected" once',
    async (mode) => {
      const connection = track(await signedInConnection(server))
      const events = recordEvents(connection)
      server.control.swallowNext('profile')
      const waiting = rejection(connection.request('profile'))
      await server.control.waitForFrame((frame) => frame?.id === `web-${connection.counter}`)
      server.control.dropSockets(connection.token, mode)
      expect(await waiting).toMatchObject({ message: NO_CONNECTION, network: true })
      expect(events).toEqual([{ type: 'disconnected' }])
      await nextTurn()
      expect(events).toHaveLength(1)
      expect(connection.socket).toBeNull()
      expect(connection.token).toBe('')
    },
  )

  test('close ends the link without "disconnected", clears the token and can be repeated', async () => {
    const connection = track(await signedInConnection(server))
    const events = recordEvents(connection)
    const before = server.connections.size
    connection.close()
    expect(connection.socket).toBeNull()
    expect(connection.token).toBe('')
    await expect.poll(() => server.connections.size).toBe(before - 1)
    connection.close()
    await nextTurn()
    expect(events).toEqual([])
    expect(connection.counter).toBe(1)
  })

  test('a refused upgrade fails the open and says "disconnected"', async () => {
    server.control.refuse('http503')
    const connection = track(createConnection())
    const events = recordEvents(connection)
    const error = await rejection(connection.connect(server.wsUrl))
    expect(error.message).toBe(OPEN_FAILED)
    expect(error.network).toBeUndefined()
    expect(events).toEqual([{ type: 'disconnected' }])
    await nextTurn()
    expect(events).toHaveLength(1)
  })

  test('a socket the server closes right after opening says "disconnected" once', async () => {
    server.control.refuse('close')
    const connection = track(createConnection())
    const events = recordEvents(connection)
    await connection.connect(server.wsUrl)
    await expect.poll(() => events.length).toBe(1)
    await nextTurn()
    expect(events).toEqual([{ type: 'disconnected' }])
  })

  test.each([
    ['close', (connection) => connection.close()],
    ['a second connect', (connection) => connection.connect(server.wsUrl)],
  ])('%s while opening fails the open without "disconnected"', async (_name, interrupt) => {
    server.control.refuse('hang')
    const connection = track(createConnection())
    const events = recordEvents(connection)
    const opening = rejection(connection.connect(server.wsUrl))
    const next = interrupt(connection)
    expect((await opening).message).toBe(OPEN_FAILED)
    connection.close()
    await next?.catch(() => {})
    await nextTurn()
    expect(events).toEqual([])
  })

  test('an open that takes 15 s fails without "disconnected"', async () => {
    server.control.refuse('hang')
    const timers = []
    const connection = track(
      createConnection({
        setTimeout: (fn, ms) => timers.push({ fn, ms }),
        clearTimeout: () => {},
      }),
    )
    const events = recordEvents(connection)
    const opening = rejection(connection.connect(server.wsUrl))
    expect(timers.map((timer) => timer.ms)).toEqual([15000])
    timers[0].fn()
    expect((await opening).message).toBe(OPEN_FAILED)
    expect(connection.socket).toBeNull()
    await nextTurn()
    expect(events).toEqual([])
  })

  test('an address the WebSocket refuses throws at once', () => {
    const connection = createConnection()
    expect(() => connection.connect('not an address')).toThrow()
    expect(connection.socket).toBeNull()
  })
})
