import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { startServer } from '../src/server.js'
import { demoAccounts } from '../src/seed.js'
import { openClient } from './client.js'

const { demo, admin } = demoAccounts()
let server

before(async () => {
  server = await startServer({ port: 0 })
})
after(() => server.close())

describe('accounts and sessions', () => {
  test('login answers with exactly the reply keys, a token and the user id', async () => {
    const client = await openClient(server.wsUrl)
    const reply = await client.request('login', {
      email: demo.email,
      password: demo.password,
      name: '',
    })
    assert.deepEqual(Object.keys(reply), ['id', 'ok', 'data', 'token', 'user_id'])
    assert.equal(reply.ok, true)
    assert.equal(reply.user_id, server.state.demo.demo.id)
    assert.ok(reply.token.length >= 20)
    assert.equal(reply.data.email, demo.email)
    client.close()
  })

  test('the seeded passwords are stored only as hashes', () => {
    for (const user of server.state.users.values()) {
      assert.match(user.passwordHash, /^scrypt:[0-9a-f]{32}:[0-9a-f]{64}$/)
      assert.ok(!user.passwordHash.includes(demo.password))
    }
  })

  test('e-mail is matched without case and blanks; a wrong password and an unknown address look alike', async () => {
    const client = await openClient(server.wsUrl)
    const ok = await client.request('login', {
      email: `  ${admin.email.toUpperCase()} `,
      password: admin.password,
    })
    assert.equal(ok.ok, true)
    const cases = [
      { email: demo.email, password: 'wrong-password' },
      { email: 'nobody@quillet.local', password: demo.password },
      { email: demo.email },
    ]
    for (const payload of cases) {
      const reply = await client.request('login', payload)
      assert.deepEqual(
        { ok: reply.ok, code: reply.error_code },
        { ok: false, code: 'invalid_credentials' },
      )
      assert.equal(reply.token, undefined)
    }
    client.close()
  })

  test('register creates an account that can sign in on another socket', async () => {
    const first = await openClient(server.wsUrl)
    const reply = await first.request('register', {
      email: 'New@Example.org',
      password: 'long-enough',
      name: ' Новый ',
    })
    assert.equal(reply.ok, true)
    assert.equal(reply.data.name, 'Новый')
    assert.equal(reply.data.email, 'new@example.org')
    const second = await openClient(server.wsUrl)
    const login = await second.request('login', {
      email: 'new@example.org',
      password: 'long-enough',
    })
    assert.equal(login.user_id, reply.user_id)
    assert.notEqual(login.token, reply.token)
    first.close()
    second.close()
  })

  test('register refuses bad input with its codes', async () => {
    const client = await openClient(server.wsUrl)
    const cases = [
      [
        { email: 'not-an-address', password: 'long-enough' },
        'valid_email_and_password_8_chars_required',
      ],
      [
        { email: 'short@example.org', password: '1234567' },
        'valid_email_and_password_8_chars_required',
      ],
      [{ email: demo.email, password: 'long-enough', name: 'Двойник' }, 'registration_failed'],
      [
        { email: 'long@example.org', password: 'long-enough', name: 'я'.repeat(65) },
        'valid_name_required',
      ],
    ]
    for (const [payload, code] of cases) {
      const reply = await client.request('register', payload)
      assert.equal(reply.error_code, code, JSON.stringify(payload))
    }
    server.state.settings.registrationEnabled = false
    try {
      const reply = await client.request('register', {
        email: 'off@example.org',
        password: 'long-enough',
      })
      assert.equal(reply.error_code, 'registration_is_disabled')
    } finally {
      server.state.settings.registrationEnabled = true
    }
    client.close()
  })

  test('profile needs a live session token', async () => {
    const client = await openClient(server.wsUrl)
    assert.equal((await client.request('profile')).error_code, 'authenticate_first')
    client.token = 'made-up'
    assert.equal((await client.request('profile')).error_code, 'invalid_or_expired_session')
    client.token = (
      await client.request('login', { email: admin.email, password: admin.password })
    ).token
    const profile = await client.request('profile')
    assert.deepEqual(Object.keys(profile), ['id', 'ok', 'data'])
    assert.deepEqual(profile.data, {
      user_id: server.state.demo.admin.id,
      name: admin.name,
      email: admin.email,
      about: '',
      preview: true,
      avatar_url: '',
      registration_enabled: true,
      emoji_set: 'noto',
      social_network: true,
      role: 'admin',
    })
    server.control.expireSessions(client.token)
    assert.equal((await client.request('profile')).error_code, 'invalid_or_expired_session')
    client.close()
  })

  test('an unknown request type is refused, a broken frame is ignored', async () => {
    const client = await openClient(server.wsUrl)
    client.socket.send('{not json')
    client.socket.send('[1,2]')
    const reply = await client.request('no_such_request')
    assert.deepEqual(reply, { id: reply.id, ok: false, error_code: 'unknown_event_type' })
    assert.equal(client.frames.length, 1)
    client.close()
  })
})
