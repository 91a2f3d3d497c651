import { after, afterEach, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import WebSocket from 'ws'
import { startServer } from '../src/server.js'
import { demoAccounts } from '../src/seed.js'
import { openClient } from './client.js'

const { demo, admin } = demoAccounts()
let server

before(async () => {
  server = await startServer({ port: 0 })
})
afterEach(() => server.control.reset())
after(() => server.close())

async function signedIn(account = demo, query = '') {
  const client = await openClient(server.wsUrl + query)
  client.token = (
    await client.request('login', { email: account.email, password: account.password })
  ).token
  return client
}

function closeCode(url) {
  return new Promise((resolve) => {
    const socket = new WebSocket(url)
    socket.on('error', (error) => resolve(error.message))
    socket.on('close', (code) => resolve(code))
  })
}

describe('scripting replies', () => {
  test('failNext and replyNext answer once, then the handler answers again', async () => {
    const client = await signedIn()
    server.control.failNext('profile', 'profile_unavailable', { token: 'not-for-you' })
    server.control.replyNext('profile', { ok: true, data: { scripted: 1 } })
    server.control.failNext('profile', 'x', { key: 'error' })
    server.control.failNext('profile')
    const replies = []
    for (let i = 0; i < 5; i += 1) replies.push(await client.request('profile'))
    assert.deepEqual(replies[0], {
      id: replies[0].id,
      ok: false,
      token: 'not-for-you',
      error_code: 'profile_unavailable',
    })
    assert.deepEqual(replies[1].data, { scripted: 1 })
    assert.equal(replies[2].error, 'x')
    assert.deepEqual(Object.keys(replies[3]), ['id', 'ok'])
    assert.equal(replies[4].data.email, demo.email)
    client.close()
  })

  test('a swallowed request is never answered, the next one is', async () => {
    const client = await signedIn()
    server.control.swallowNext('profile')
    const lost = client.send('profile')
    const answered = await client.request('profile')
    assert.equal(answered.ok, true)
    assert.ok(!client.frames.some((frame) => frame.id === lost))
    client.close()
  })

  test('held replies go out on release in the order asked for', async () => {
    const client = await signedIn()
    server.control.hold('profile')
    const ids = [client.send('profile'), client.send('profile'), client.send('profile')]
    await server.control.waitForHeld('profile', 3)
    assert.equal(client.frames.filter((frame) => ids.includes(frame.id)).length, 0)
    server.control.release('profile', 'reverse')
    await client.next((frame) => frame.id === ids[0])
    const order = client.frames.filter((frame) => ids.includes(frame.id)).map((frame) => frame.id)
    assert.deepEqual(order, [...ids].reverse())
    client.close()
  })

  test('a delayed reply comes after a quicker one sent later', async () => {
    const client = await signedIn()
    server.control.delay('profile', 150)
    const slow = client.send('profile')
    const quick = client.send('no_such_request')
    await client.next((frame) => frame.id === slow)
    assert.deepEqual(
      client.frames
        .filter((frame) => frame.id === slow || frame.id === quick)
        .map((frame) => frame.id),
      [quick, slow],
    )
    client.close()
  })

  test('the log keeps each frame as its exact text', async () => {
    const client = await openClient(server.wsUrl)
    server.control.clearLog()
    client.socket.send('{"token":"","b":1,"a":2,"id":"x-1","type":"profile"}')
    const entry = await server.control.waitForFrame((frame) => frame?.id === 'x-1')
    assert.equal(entry.text, '{"token":"","b":1,"a":2,"id":"x-1","type":"profile"}')
    assert.equal(server.control.framesOf('profile').length, 1)
    client.close()
  })
})

describe('events and sockets', () => {
  test('an event reaches every socket of the user and no one else', async () => {
    const [a1, a2, other] = await Promise.all([signedIn(), signedIn(), signedIn(admin)])
    assert.equal(server.emitTo(server.state.demo.demo.id, 'conversations_changed', null), 2)
    assert.equal(server.control.push(a1.token, 'presence_changed', { user_id: 7, online: true }), 1)
    await a2.next((frame) => frame.type === 'conversations_changed')
    await a1.next((frame) => frame.type === 'presence_changed')
    assert.deepEqual(a1.frames.at(-1), {
      type: 'presence_changed',
      data: { user_id: 7, online: true },
    })
    assert.ok(!other.frames.some((frame) => frame.type))
    assert.ok(!a2.frames.some((frame) => frame.type === 'presence_changed'))
    server.control.sendLegacy(a1.token, 'auth')
    await a1.next((frame) => frame.type === 'auth')
    assert.equal(a1.frames.at(-1).id, undefined)
    for (const client of [a1, a2, other]) client.close()
  })

  test('dropSockets closes or cuts the matching sockets only', async () => {
    const [a, b] = await Promise.all([signedIn(), signedIn(admin)])
    const closed = new Promise((resolve) => a.socket.once('close', resolve))
    assert.equal(server.control.dropSockets(server.state.demo.demo.id, 'close'), 1)
    assert.equal(await closed, 1001)
    const cut = new Promise((resolve) => b.socket.once('close', resolve))
    server.control.dropSockets(b.token, 'terminate')
    assert.equal(await cut, 1006)
  })

  test('refusing connections: HTTP 503, closed at once, then accepted again', async () => {
    server.control.refuse('http503')
    assert.match(await closeCode(server.wsUrl), /503/)
    server.control.refuse('close')
    assert.equal(await closeCode(server.wsUrl), 1013)
    server.control.refuse(null)
    const client = await openClient(server.wsUrl)
    client.close()
  })

  test('the socket address query is recorded; other paths are not WebSockets', async () => {
    const client = await openClient(`${server.wsUrl}?protocol=1&platform=web&version=1.0.7`)
    assert.deepEqual(server.control.sockets.at(-1).query, {
      protocol: '1',
      platform: 'web',
      version: '1.0.7',
    })
    assert.match(await closeCode(server.wsUrl.replace('/ws', '/other')), /404/)
    client.close()
  })
})

describe('HTTP', () => {
  test('a cross-origin preflight is allowed with the upload headers', async () => {
    const res = await fetch(`${server.httpBase}/media/upload`, {
      method: 'OPTIONS',
      headers: {
        Origin: 'quillet://localhost',
        'Access-Control-Request-Method': 'POST',
        'Access-Control-Request-Headers': 'authorization,x-file-name-base64',
      },
    })
    assert.equal(res.status, 204)
    assert.equal(res.headers.get('access-control-allow-origin'), '*')
    assert.match(res.headers.get('access-control-allow-headers'), /Authorization/)
    assert.match(res.headers.get('access-control-allow-headers'), /X-File-Name-Base64/)
  })

  test('the update feed is missing until a test sets one', async () => {
    const url = `${server.httpBase}/media/updates?protocol=1&platform=web&version=1.0.7`
    const missing = await fetch(url)
    assert.equal(missing.status, 404)
    assert.equal(missing.headers.get('access-control-allow-origin'), '*')
    server.control.setUpdateFeed({ protocol: 1, required: false, update: null })
    const feed = await fetch(url)
    assert.equal(feed.status, 200)
    assert.deepEqual(await feed.json(), { protocol: 1, required: false, update: null })
    assert.deepEqual(server.control.http.at(-1).query, {
      protocol: '1',
      platform: 'web',
      version: '1.0.7',
    })
  })
})

describe('scripted HTTP faults', () => {
  test('a cut body arrives after its success headers, then the connection drops', async () => {
    server.control.breakNextHttp('GET', '/media/files/', { cut: true })
    const response = await fetch(`${server.httpBase}/media/files/1`)
    assert.equal(response.status, 200)
    await assert.rejects(response.arrayBuffer())
    // Once only: the next request reaches the route again.
    assert.equal((await fetch(`${server.httpBase}/media/files/1`)).status, 401)
  })

  test('a dropped request gets no answer at all', async () => {
    server.control.breakNextHttp('POST', '/media/upload', { drop: true })
    await assert.rejects(fetch(`${server.httpBase}/media/upload`, { method: 'POST', body: 'x' }))
  })

  test('an exact answer replaces the route once, after the request body was read', async () => {
    const fault = { status: 200, type: 'text/html', body: '<h1>Шлюз</h1>' }
    server.control.breakNextHttp('post', '/media/upload', fault)
    const upload = () =>
      fetch(`${server.httpBase}/media/upload`, { method: 'POST', body: 'x'.repeat(100_000) })
    const broken = await upload()
    assert.deepEqual(
      [broken.status, broken.headers.get('content-type'), await broken.text()],
      [200, 'text/html', '<h1>Шлюз</h1>'],
    )
    assert.equal((await upload()).status, 401)
  })

  test('a stalled request gets no answer until reset closes it; the next one meets its route', async () => {
    server.control.breakNextHttp('POST', '/media/upload', { stall: true })
    const upload = (signal) =>
      fetch(`${server.httpBase}/media/upload`, {
        method: 'POST',
        body: 'x'.repeat(100_000),
        signal,
      })
    // A client that waits in vain gives up on its own.
    await assert.rejects(upload(AbortSignal.timeout(300)), { name: 'TimeoutError' })
    server.control.breakNextHttp('POST', '/media/upload', { stall: true })
    const stalled = upload()
    await new Promise((resolve) => setTimeout(resolve, 100))
    server.control.reset()
    await assert.rejects(stalled)
    assert.equal((await upload()).status, 401)
  })

  test('a trickled body still reaches its route whole, only later', async () => {
    const { token } = await signedIn()
    const every = 60
    server.control.breakNextHttp('POST', '/media/upload', { trickle: { bytes: 65536, every } })
    const body = Buffer.alloc(256 * 1024, 7)
    const started = Date.now()
    const response = await fetch(`${server.httpBase}/media/upload`, {
      method: 'POST',
      headers: { Authorization: `Bearer ${token}`, 'X-File-Name-Base64': btoa('slow.bin') },
      body,
    })
    const elapsed = Date.now() - started
    assert.equal(response.status, 200)
    const { id } = await response.json()
    assert.deepEqual(server.state.uploads.get(id).bytes, body)
    // Each pause follows at most two chunks' worth (64 KiB reads): at least two pauses.
    assert.ok(elapsed >= 2 * every, `took ${elapsed} ms`)
  })

  test('reset drops faults not yet met', async () => {
    server.control.breakNextHttp('GET', '/media/updates', { status: 500 })
    server.control.reset()
    assert.equal((await fetch(`${server.httpBase}/media/updates`)).status, 404)
  })
})
