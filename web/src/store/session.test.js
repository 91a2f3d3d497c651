import { afterAll, afterEach, beforeAll, describe, expect, test } from 'vitest'
import { NodeWebSocket, createConnection } from '../connection/testing.js'
import { keyOf } from '../connection/profiles.js'
import { addressFormatText, connectionErrorText, httpBase, validateEndpoint } from './session.js'
import { freshSession } from './state.js'
import {
  createStore,
  demoAccounts,
  memoryCredentials,
  memoryStorage,
  startChatServer,
  until,
} from './testing.js'

const { demo, admin } = demoAccounts()
let server
const stores = []

beforeAll(async () => {
  server = await startChatServer()
})
afterEach(() => {
  for (const vm of stores.splice(0)) vm.unmount()
  server.control.reset()
  server.control.clearLog()
})
afterAll(() => server.close())

function store(options) {
  const made = createStore(options)
  stores.push(made.vm)
  return made
}

// A store whose fields point at the stand-in server and the demo login.
async function readyStore(options, account = demo) {
  const made = store(options)
  await made.vm.ready
  Object.assign(made.vm, {
    endpoint: server.wsUrl,
    email: account.email,
    password: account.password,
  })
  return made
}

async function signedInStore(options, account = demo) {
  const made = await readyStore(options, account)
  await made.vm.connect()
  expect(await made.vm.authenticate('login')).toBe(true)
  return made
}

const loginFrames = () => server.control.framesOf('login')
const userId = (account = demo) => server.state.demo[account === demo ? 'demo' : 'admin'].id
const socketsOf = (id) => [...server.connections].filter((c) => c.userId === id)

describe('address check', () => {
  test.each([
    ['https://chat.example.ru/ws', true],
    ['wss://chat.example.ru:8443/ws?room=1', true],
    ['  ws://127.0.0.1:7474/ws  ', true],
    ['wss://chat.example.ru/api/ws', true],
    ['http://chat.example.ru/ws', false],
    ['wss://user@chat.example.ru/ws', false],
    ['wss://user:pw@chat.example.ru/ws', false],
    ['wss://chat.example.ru/ws#top', false],
    ['wss://chat.example.ru/ws#', false],
    ['wss://chat.example.ru/socket', false],
    ['chat.example.ru/ws', false],
    ['', false],
  ])('%j passes: %s', (address, passes) => {
    if (passes) expect(validateEndpoint(address)).toBeInstanceOf(URL)
    else expect(() => validateEndpoint(address)).toThrow(addressFormatText)
  })

  test('a refused address opens no socket and sends nothing', async () => {
    const { vm, toasts } = await readyStore()
    vm.endpoint = server.wsUrl.replace('ws://', 'http://')
    await vm.connect({ autoLogin: true })
    expect(vm.connectionStatus).toBe(addressFormatText)
    expect(toasts).toEqual([{ type: 'error', text: addressFormatText }])
    expect(vm.busy).toBe(false)
    expect(server.control.sockets).toEqual([])
  })

  test.each([
    ['wss://chat.example.ru/ws?x=1', 'https://chat.example.ru'],
    ['ws://127.0.0.1:7474/ws', 'http://127.0.0.1:7474'],
    ['https://chat.example.ru/app/ws', 'https://chat.example.ru/app'],
  ])('HTTP base of %s', (address, base) => expect(httpBase(address)).toBe(base))

  test.each([
    [
      'socket',
      new Error('Не удалось подключиться к серверу'),
      'Не удалось открыть WebSocket. Проверьте путь /ws и настройки прокси.',
    ],
    [
      'updates',
      Object.assign(new Error('x'), { name: 'TimeoutError' }),
      'Сервер не ответил на проверку обновлений за 15 секунд.',
    ],
    [
      'updates',
      Object.assign(new Error('x'), { kind: 'fetch' }),
      'Не удалось проверить обновления. Проверьте доступ к /media/updates, настройки сети и сертификат.',
    ],
    [
      'auth',
      Object.assign(new Error('x'), { kind: 'malformed' }),
      'Сервер вернул неверный ответ на запрос /media/updates.',
    ],
    ['auth', new Error('Истекло время ожидания ответа'), 'Истекло время ожидания ответа'],
    ['updates', 'plain', 'plain'],
  ])('status text of a failure at %s', (stage, failure, text) => {
    expect(connectionErrorText(stage, failure)).toBe(text)
  })
})

describe('connecting and signing in', () => {
  test('connecting without automatic sign-in shows the form and sends nothing', async () => {
    const { vm, toasts } = await readyStore()
    await vm.connect()
    expect(vm).toMatchObject({ connected: true, showLogin: true, busy: false, signedIn: false })
    expect(vm.connectionStatus).toBe('Соединение установлено')
    expect(toasts).toEqual([{ type: 'success', text: 'Соединение с сервером установлено' }])
    await until(() => server.control.sockets.length === 1)
    expect(server.control.frames).toEqual([])
  })

  test('a sign-in stores the session, the profile and the lists', async () => {
    const { vm, toasts, storage, credentials } = await signedInStore()
    expect(vm).toMatchObject({
      signedIn: true,
      showLogin: false,
      busy: false,
      connectionStatus: '',
    })
    expect(vm.userId).toBe(userId())
    expect(vm.user.email).toBe(demo.email)
    expect(vm.profileName).toBe(demo.name)
    expect(vm.savedProfiles).toEqual([
      { endpoint: server.wsUrl, email: demo.email, password: demo.password, name: demo.name },
    ])
    expect(vm.activeProfile).toBe(keyOf({ endpoint: server.wsUrl, email: demo.email }))
    expect(storage.getItem('zelta.user')).toBe(String(userId()))
    expect(storage.getItem('zelta.autoLogin')).toBe('true')
    expect(JSON.parse(storage.getItem('zelta.profiles'))).toEqual([
      { endpoint: server.wsUrl, email: demo.email, name: demo.name },
    ])
    await until(() => credentials.secrets.get(vm.activeProfile) === demo.password)
    expect(JSON.stringify(storage.entries())).not.toContain(demo.password)
    expect(toasts.filter((t) => t.type === 'error')).toEqual([])
    expect(loginFrames().map((f) => f.frame)).toEqual([
      expect.objectContaining({ email: demo.email, password: demo.password, name: '' }),
    ])
    expect(server.control.framesOf('conversations')).toHaveLength(1)
    expect(server.control.framesOf('contacts')).toHaveLength(1)
    expect(server.control.framesOf('contact_requests')).toHaveLength(1)
  })

  test('a wrong password signs nobody in and turns automatic sign-in off', async () => {
    const storage = memoryStorage({ 'zelta.autoLogin': 'true' })
    const { vm, toasts } = await readyStore({ storage })
    vm.password = 'not-the-password'
    await vm.connect({ autoLogin: true })
    expect(vm).toMatchObject({ signedIn: false, showLogin: true, connected: true, busy: false })
    expect(vm.connectionStatus).toBe('Неверный email или пароль')
    expect(toasts.at(-1)).toEqual({ type: 'error', text: 'Неверный email или пароль' })
    expect(storage.getItem('zelta.autoLogin')).toBe('false')
    expect(vm.savedProfiles).toEqual([])
  })

  test('registration signs in the new account', async () => {
    const { vm } = await readyStore()
    Object.assign(vm, {
      email: 'new.person@quillet.local',
      password: 'new-pass-2024',
      displayName: ' Новый ',
    })
    await vm.connect()
    expect(await vm.authenticate('register')).toBe(true)
    expect(vm.user).toMatchObject({ email: 'new.person@quillet.local', name: 'Новый' })
    expect(server.control.framesOf('register')[0].frame.name).toBe('Новый')
  })

  test('a sign-in needs a socket to the address in the field', async () => {
    const { vm, toasts } = await readyStore()
    expect(await vm.authenticate('login')).toBe(false)
    expect(vm.connectionStatus).toBe('Подключитесь к выбранному серверу перед входом.')
    await vm.connect()
    vm.endpoint = 'ws://127.0.0.1:1/ws'
    expect(await vm.authenticate('login')).toBe(false)
    expect(toasts.at(-1).text).toBe('Подключитесь к выбранному серверу перед входом.')
    expect(loginFrames()).toEqual([])
  })

  test('an older server answering with an id-less frame is named', async () => {
    const { vm } = await readyStore()
    await vm.connect()
    server.control.swallowNext('login')
    const signingIn = vm.authenticate('login')
    await server.control.waitForFrame((frame) => frame?.type === 'login')
    server.control.sendLegacy(undefined, 'auth')
    expect(await signingIn).toBe(false)
    expect(vm.connectionStatus).toBe(
      'Сервер использует старую версию протокола. Обновите и перезапустите сервер',
    )
    expect(vm.signedIn).toBe(false)
  })

  test('a sixth profile is refused and no signed-in socket stays behind', async () => {
    const credentials = memoryCredentials()
    const others = [1, 2, 3, 4, 5].map((n) => ({
      endpoint: `wss://chat${n}.example/ws`,
      email: `u${n}@example.ru`,
      name: '',
    }))
    for (const p of others) credentials.secrets.set(keyOf(p), 'pw-' + p.email)
    const storage = memoryStorage({ 'zelta.profiles': JSON.stringify(others) })
    const { vm, toasts } = await readyStore({ storage, credentials })
    expect(vm.savedProfiles).toHaveLength(5)
    vm.activeProfile = ''
    await vm.connect()
    expect(await vm.authenticate('login')).toBe(false)
    const text = 'Можно сохранить не более 5 профилей. Удалите один из списка.'
    expect(vm.connectionStatus).toBe(text)
    expect(toasts.at(-1)).toEqual({ type: 'error', text })
    expect(vm).toMatchObject({ signedIn: false, connected: false, userId: 0 })
    expect(JSON.parse(storage.getItem('zelta.profiles'))).toEqual(others)
    await until(() => socketsOf(userId()).length === 0, 2000, 'the signed-in socket to close')
  })

  test('changing the address while the socket opens ends the attempt and closes that socket', async () => {
    let onSocket = () => {}
    class WatchedSocket extends NodeWebSocket {
      constructor(...args) {
        super(...args)
        onSocket()
      }
    }
    const { vm, toasts } = await readyStore({
      connection: createConnection({ WebSocket: WatchedSocket }),
    })
    onSocket = () => (vm.endpoint = 'ws://127.0.0.1:1/ws')
    await vm.connect({ autoLogin: true })
    expect(vm.connectionStatus).toBe('Адрес изменился. Подключитесь снова.')
    expect(toasts.at(-1).text).toBe('Адрес изменился. Подключитесь снова.')
    expect(vm).toMatchObject({ connected: false, busy: false, showLogin: false })
    await until(() => server.connections.size === 0, 2000, 'the new socket to close')
    expect(loginFrames()).toEqual([])
  })

  test('a socket that cannot open is transient: with automatic sign-in a reconnect is armed', async () => {
    const { vm, toasts } = await readyStore()
    server.control.refuse('http503')
    await vm.connect({ autoLogin: true, quiet: true, keepRestoring: true })
    expect(vm.connectionStatus).toBe('Сервер недоступен. Повторное подключение через 5 секунд…')
    expect(toasts).toEqual([])
    server.control.refuse(null)
    await until(() => vm.signedIn, 4000, 'the reconnect to sign in')
    expect(loginFrames()).toHaveLength(1)
  })
})

describe('page start', () => {
  const savedDemo = () => {
    const profile = { endpoint: server.wsUrl, email: demo.email, name: demo.name }
    return {
      storage: memoryStorage({
        'zelta.profiles': JSON.stringify([profile]),
        'zelta.endpoint': server.wsUrl,
        'zelta.email': demo.email,
      }),
      credentials: memoryCredentials({ [keyOf(profile)]: demo.password }),
    }
  }

  test('a saved profile signs in automatically, probing its server', async () => {
    const { vm } = store(savedDemo())
    expect(vm.startupRestoring).toBe(true)
    await vm.mount()
    expect(vm).toMatchObject({ signedIn: true, startupRestoring: false, password: demo.password })
    expect(vm.serverStatuses).toEqual({
      [keyOf({ endpoint: server.wsUrl, email: demo.email })]: true,
    })
  })

  test('a page that ends while the saved profiles are read starts nothing', async () => {
    const setup = savedDemo()
    let release
    const slow = {
      ...setup.credentials,
      recall: (id) => new Promise((r) => (release = () => r(setup.credentials.recall(id)))),
    }
    const { vm } = store({ storage: setup.storage, credentials: slow })
    const started = vm.mount()
    vm.unmount()
    await until(() => release, 2000, 'the credential store to be asked')
    release()
    await started
    await new Promise((resolve) => setTimeout(resolve, 100))
    expect(vm).toMatchObject({ connected: false, signedIn: false })
    expect(server.control.sockets).toEqual([])
  })

  test('a saved profile whose password the credential store cannot give leaves the sign-in screen', async () => {
    const setup = savedDemo()
    setup.credentials.fail = true
    const { vm } = store(setup)
    expect(vm.startupRestoring).toBe(true)
    await vm.mount()
    expect(vm).toMatchObject({ signedIn: false, showLogin: true, startupRestoring: false })
    expect(vm.savedProfiles).toHaveLength(1)
    expect(loginFrames()).toEqual([])
  })

  test('without saved profiles nothing is restored', async () => {
    const { vm } = store()
    expect(vm.startupRestoring).toBe(false)
    await vm.mount()
    expect(vm).toMatchObject({ signedIn: false, connected: false, startupRestoring: false })
  })

  test('automatic sign-in switched off leaves the sign-in screen', async () => {
    const setup = savedDemo()
    setup.storage.setItem('zelta.autoLogin', 'false')
    const { vm } = store(setup)
    await vm.mount()
    expect(vm).toMatchObject({ signedIn: false, startupRestoring: false })
    expect(loginFrames()).toEqual([])
  })

  test('an update feed that times out at start shows no toast and retries', async () => {
    // The feed answers its first request only after the client gave up on it.
    const feed = 'GET /media/updates'
    const original = server.routes.get(feed)
    let calls = 0
    server.route('GET', '/media/updates', async () => {
      calls += 1
      if (calls === 1) await new Promise((resolve) => setTimeout(resolve, 400))
      return { status: 404, body: { error: 'not_found' } }
    })
    const checkForUpdates = async (address, base) => {
      await fetch(`${base}/media/updates`, { signal: AbortSignal.timeout(100) })
      return address
    }
    try {
      const { vm, toasts } = store({ ...savedDemo(), checkForUpdates })
      const started = vm.mount()
      await until(() => vm.connectionStatus.startsWith('Сервер недоступен'), 2000, 'the reconnect')
      expect(vm.startupRestoring).toBe(true)
      expect(vm.signedIn).toBe(false)
      expect(toasts).toEqual([])
      await started
      await until(() => vm.signedIn && !vm.busy, 4000, 'the retry to sign in')
      expect(vm.startupRestoring).toBe(false)
      expect(calls).toBe(2)
    } finally {
      server.routes.set(feed, original)
    }
  })

  test('the same time-out on a connect by hand shows its text', async () => {
    const timedOut = async () => {
      throw Object.assign(new Error('The operation timed out.'), { name: 'TimeoutError' })
    }
    const { vm, toasts } = await readyStore({ checkForUpdates: timedOut })
    await vm.connect()
    const text = 'Сервер не ответил на проверку обновлений за 15 секунд.'
    expect(vm.connectionStatus).toBe(text)
    expect(toasts).toEqual([{ type: 'error', text }])
    expect(server.control.sockets).toEqual([])
  })

  test('a probe of a server that never answers marks it unreachable', async () => {
    const silent = await startChatServer({ seed: 'empty' })
    try {
      silent.control.refuse('hang')
      const profiles = [
        { endpoint: silent.wsUrl, email: 'a@b.c', name: '' },
        { endpoint: server.wsUrl, email: demo.email, name: '' },
        { endpoint: 'ws://127.0.0.1:1/ws', email: 'x@y.z', name: '' },
      ]
      const storage = memoryStorage({
        'zelta.profiles': JSON.stringify(profiles),
        'zelta.autoLogin': 'false',
      })
      const credentials = memoryCredentials(
        Object.fromEntries(profiles.map((p) => [keyOf(p), 'pw'])),
      )
      const { vm } = store({ storage, credentials })
      await vm.ready
      const started = Date.now()
      await vm.probeServers()
      expect(Date.now() - started).toBeGreaterThanOrEqual(250)
      expect(vm.serverStatuses).toEqual({
        [keyOf(profiles[0])]: false,
        [keyOf(profiles[1])]: true,
        [keyOf(profiles[2])]: false,
      })
    } finally {
      await silent.close()
    }
  })
})

describe('staying connected', () => {
  test('a dropped socket reconnects and signs in again, keeping the screens', async () => {
    const { vm } = await signedInStore()
    const before = vm.conversations
    server.control.dropSockets(userId())
    await until(() => !vm.connected, 2000, 'the loss to be seen')
    expect(vm.signedIn).toBe(true)
    expect(vm.connectionStatus).toBe('Сервер недоступен. Повторное подключение через 5 секунд…')
    await until(
      () => loginFrames().length === 2 && vm.connected && !vm.busy,
      4000,
      'the renewed sign-in',
    )
    expect(vm.signedIn).toBe(true)
    expect(vm.connectionStatus).toBe('')
    expect(vm.conversations).not.toBe(before)
    // The new socket is signed in: a request on it works.
    await expect(vm.loadProfile()).resolves.toBeUndefined()
  })

  test('a renewed sign-in that the server refuses signs out instead of keeping a dead session', async () => {
    const { vm, toasts } = await signedInStore()
    vm.draft = 'черновик'
    server.control.failNext('login', 'server_error')
    server.control.dropSockets(userId())
    await until(() => loginFrames().length === 2 && !vm.busy && !vm.signedIn, 4000, 'the refusal')
    expect(vm).toMatchObject({
      signedIn: false,
      showLogin: true,
      draft: '',
      conversations: [],
      user: null,
    })
    expect(toasts.at(-1)).toEqual({
      type: 'error',
      text: 'Не удалось выполнить запрос. Попробуйте ещё раз',
    })
  })

  test('liveness: an expired session reconnects at once; an unknown request type changes nothing', async () => {
    const { vm } = await signedInStore()
    server.control.failNext('profile', 'unknown_event_type')
    await vm.checkLiveness()
    expect(vm.connected).toBe(true)
    expect(loginFrames()).toHaveLength(1)

    server.control.failNext('profile', 'invalid_or_expired_session')
    await vm.checkLiveness()
    await until(
      () => loginFrames().length === 2 && vm.connected && !vm.busy,
      4000,
      'the new sign-in',
    )
    expect(vm.signedIn).toBe(true)
  })

  test('liveness: no reply within its limit counts as a lost link', async () => {
    const { vm } = await signedInStore()
    server.control.swallowNext('profile')
    await vm.checkLiveness()
    await until(
      () => loginFrames().length === 2 && vm.connected && !vm.busy,
      4000,
      'the new sign-in',
    )
  })

  test('a hidden page sends no liveness check, neither on the interval nor on network events', async () => {
    const { vm, document, window } = await signedInStore({ delays: { liveness: 30 } })
    await vm.mount()
    const before = server.control.framesOf('profile').length
    document.hidden = true
    for (const type of ['online', 'pageshow']) window.dispatchEvent(new Event(type))
    document.dispatchEvent(new Event('visibilitychange'))
    await new Promise((resolve) => setTimeout(resolve, 150))
    expect(server.control.framesOf('profile').length).toBe(before)
    document.hidden = false
    window.dispatchEvent(new Event('online'))
    await until(
      () => server.control.framesOf('profile').length > before,
      2000,
      'a check once visible',
    )
  })
})

describe('after signing in', () => {
  test('the profile is asked for with the lists, and taken only after them', async () => {
    const { vm } = await readyStore()
    await vm.connect()
    server.control.hold('conversations')
    const signing = vm.authenticate('login')
    try {
      await server.control.waitForHeld('conversations', 1)
      await server.control.waitForFrame((frame) => frame.type === 'profile')
      // The profile reply is in, the lists are not: nothing of the profile is taken yet.
      await new Promise((resolve) => setTimeout(resolve, 50))
      expect(vm.user).toBe(null)
    } finally {
      server.control.release('conversations')
    }
    expect(await signing).toBe(true)
    expect(vm.conversations.length).toBeGreaterThan(0)
    expect(vm.user).toMatchObject({ email: demo.email })
  })

  test('a failed list leaves the profile reply untaken', async () => {
    const { vm } = await readyStore()
    await vm.connect()
    server.control.failNext('conversations', 'internal')
    expect(await vm.authenticate('login')).toBe(false)
    await until(() => server.control.framesOf('profile').length === 1, 2000, 'the profile request')
    await new Promise((resolve) => setTimeout(resolve, 50))
    expect(vm.user).toBe(null)
  })

  test('a renewed sign-in reloads the pins and resynchronises the open chat in full', async () => {
    const { vm } = await signedInStore()
    const calls = []
    vm.loadPins = () => calls.push('pins')
    vm.resyncHistory = (full) => calls.push(['resync', full])
    vm.selected = vm.conversations.find((c) => c.slug === 'team')
    server.control.dropSockets(userId())
    await until(() => loginFrames().length === 2 && vm.connected && !vm.busy, 4000, 'the renewal')
    expect(calls).toEqual(['pins', ['resync', true]])
  })

  test('a previewed group is reopened by its public name, then resynchronised', async () => {
    const { vm } = await signedInStore()
    const calls = []
    vm.resyncHistory = (full) => calls.push(full)
    const tea = [...server.state.world.conversations.values()].find((c) => c.slug === 'tea')
    vm.selected = { id: tea.id, kind: 'group', slug: 'tea', joined: false, member_count: 0 }
    server.control.dropSockets(userId())
    await until(() => loginFrames().length === 2 && vm.connected && !vm.busy, 4000, 'the renewal')
    expect(server.control.framesOf('open_named_conversation').map((f) => f.frame.name)).toEqual([
      'tea',
    ])
    expect(vm.selected).toMatchObject({ id: tea.id, joined: false, member_count: tea.members.size })
    expect(calls).toEqual([true])
  })

  test.each([
    ['?join=tea', false, ['openMessageLink', 'conversation', 'tea']],
    ['?user=anna%40quillet.local', false, ['openMessageLink', 'user', 'anna@quillet.local']],
    ['', false, ['selectSection', 'feed']],
    ['', true, ['selectSection', 'contacts']],
  ])(
    'a first sign-in with the page address %j (handheld: %s) opens %j',
    async (search, mobile, call) => {
      const calls = []
      const { vm } = await readyStore({ location: { hostname: '127.0.0.1', search } })
      vm.mobile = mobile
      vm.openMessageLink = (...args) => calls.push(['openMessageLink', ...args])
      vm.selectSection = (...args) => calls.push(['selectSection', ...args])
      await vm.connect({ autoLogin: true })
      expect(calls).toEqual([call])
    },
  )
})

describe('switching profiles', () => {
  test('the session wipe leaves nothing of the old session behind', async () => {
    const revoked = []
    const { vm, connection } = await signedInStore({ revokeObjectURL: (url) => revoked.push(url) })
    Object.assign(vm, {
      userAvatarObjectURL: 'blob:own-avatar',
      draft: 'x',
      messages: [{ id: 1 }],
      pins: [{ id: 1 }],
      member: { id: 3 },
      botTokenPanel: { handle: 'b', secret: 'shown-once' },
      newPassword: 'n',
      profileLoginPassword: 'p',
      selected: { id: 1, kind: 'group' },
      settingsOpen: true,
    })
    vm.resetSession()
    const fresh = freshSession()
    for (const [key, value] of Object.entries(fresh)) expect([key, vm[key]]).toEqual([key, value])
    expect(vm.userId).toBe(0)
    expect(revoked).toEqual(['blob:own-avatar'])
    expect(connection.token).toBe('')
    // The sign-in fields stay for the profile operation that called the reset.
    expect(vm.email).toBe(demo.email)
    await until(() => socketsOf(userId()).length === 0, 2000, 'the link to close')
  })

  test('an attempt running when the session is reset changes nothing when it ends', async () => {
    const { vm } = await readyStore()
    server.control.hold('login')
    const attempt = vm.connect({ autoLogin: true })
    await server.control.waitForHeld('login', 1)
    vm.resetSession()
    server.control.release('login')
    await attempt
    expect(vm).toMatchObject({
      signedIn: false,
      busy: false,
      connected: false,
      userId: 0,
      conversations: [],
    })
    expect(server.control.framesOf('conversations')).toEqual([])
  })

  test('switching signs in with the other saved login; the active one while signed in does nothing', async () => {
    const { vm } = await signedInStore()
    const adminProfile = {
      endpoint: server.wsUrl,
      email: admin.email,
      password: admin.password,
      name: '',
    }
    vm.savedProfiles = [...vm.savedProfiles, adminProfile]
    await vm.switchProfile(vm.savedProfiles[0])
    expect(loginFrames()).toHaveLength(1)

    await vm.switchProfile(adminProfile)
    expect(vm).toMatchObject({ signedIn: true, email: admin.email })
    expect(vm.userId).toBe(userId(admin))
    expect(vm.activeProfile).toBe(keyOf(adminProfile))
  })

  test('the profile in use cannot be removed; signed out, removing it turns automatic sign-in off', async () => {
    const { vm, toasts, storage, credentials } = await signedInStore()
    const active = vm.savedProfiles[0]
    await vm.removeProfile(active)
    expect(vm.savedProfiles).toHaveLength(1)
    expect(toasts.at(-1)).toEqual({
      type: 'warning',
      text: 'Текущий профиль нельзя удалить во время использования',
    })

    vm.resetSession()
    await vm.removeProfile(active)
    expect(vm.savedProfiles).toEqual([])
    expect(vm.activeProfile).toBe('')
    expect(storage.getItem('zelta.autoLogin')).toBe('false')
    expect(credentials.secrets.has(keyOf(active))).toBe(false)
  })

  test('adding a profile keeps only the address field', async () => {
    const { vm, storage } = await signedInStore()
    vm.addProfile()
    expect(vm).toMatchObject({
      email: '',
      password: '',
      displayName: '',
      activeProfile: '',
      signedIn: false,
    })
    expect(vm.endpoint).toBe(server.wsUrl)
    expect(storage.getItem('zelta.email')).toBeNull()
    expect(storage.getItem('zelta.autoLogin')).toBe('false')
  })

  test('choosing a saved profile fills the fields and waits for the user', async () => {
    const credentials = memoryCredentials()
    const profile = { endpoint: server.wsUrl, email: demo.email, name: 'Демо' }
    credentials.secrets.set(keyOf(profile), demo.password)
    const storage = memoryStorage({ 'zelta.profiles': JSON.stringify([profile]) })
    const { vm } = store({ storage, credentials })
    await vm.ready
    await vm.selectSavedProfile(vm.savedProfiles[0])
    expect(vm).toMatchObject({ email: demo.email, password: demo.password, displayName: 'Демо' })
    expect(vm.connectionStatus).toBe('Профиль выбран. Нажмите «Подключиться».')
    expect(storage.getItem('zelta.autoLogin')).toBe('false')
    expect(storage.getItem('zelta.endpoint')).toBe(server.wsUrl)
  })
})

describe('bad input from the server', () => {
  test('list replies of the wrong shape count as empty or lose their bad entries', async () => {
    const { vm } = await signedInStore()
    server.control.replyNext('conversations', { ok: true, data: null })
    server.control.replyNext('contacts', { ok: true, data: [null, 5, 'x', { id: 9, name: 'ok' }] })
    server.control.replyNext('contact_requests', { ok: true, data: { not: 'a list' } })
    await vm.loadConversations()
    expect(vm.conversations).toEqual([])
    expect(vm.contacts).toEqual([{ id: 9, name: 'ok' }])
    expect(vm.contactRequests).toEqual([])
    expect(vm.itemSubtitle(vm.contacts[0])).toBe('Нет сообщений')
  })

  test('a profile reply without data keeps the profile shown', async () => {
    const { vm } = await signedInStore()
    const shown = vm.user
    server.control.replyNext('profile', { ok: true, data: 'junk' })
    await vm.loadProfile()
    expect(vm.user).toEqual(shown)
  })

  test('junk frames and events of unknown or odd shape do not disturb the session', async () => {
    const { vm } = await signedInStore()
    const id = userId()
    for (const frame of [
      'not json',
      '[1,2]',
      '{"type":5}',
      { type: 'message', data: 'x' },
      { type: 'nope' },
    ])
      server.control.sendRaw(id, frame)
    await vm.loadProfile()
    expect(vm).toMatchObject({ signedIn: true, connected: true })
  })
})
