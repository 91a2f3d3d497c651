// Helpers for store tests: the store in Node against the real stand-in server,
// with the page's services (storage, credential store, toasts) kept in memory.
import { afterEach, beforeEach } from 'vitest'
import {
  NodeWebSocket,
  createConnection,
  demoAccounts,
  startChatServer,
} from '../connection/testing.js'
import { useMessenger } from './index.js'

export { demoAccounts, startChatServer }

export function memoryStorage(entries = {}) {
  const items = new Map(Object.entries(entries))
  return {
    get length() {
      return items.size
    },
    key: (index) => [...items.keys()][index] ?? null,
    getItem: (key) => (items.has(key) ? items.get(key) : null),
    setItem: (key, value) => void items.set(key, String(value)),
    removeItem: (key) => void items.delete(key),
    clear: () => items.clear(),
    entries: () => Object.fromEntries(items),
  }
}

// A credential store in memory; `fail` makes every call reject (a locked keyring).
export function memoryCredentials(entries = {}) {
  const secrets = new Map(Object.entries(entries))
  const store = {
    secrets,
    fail: false,
    calls: [],
    async remember(id, password) {
      store.calls.push(['remember', id])
      if (store.fail) throw new Error('keyring locked')
      secrets.set(id, password)
    },
    async recall(id) {
      store.calls.push(['recall', id])
      if (store.fail) throw new Error('keyring locked')
      return secrets.has(id) ? secrets.get(id) : null
    },
    async forget(id) {
      store.calls.push(['forget', id])
      if (store.fail) throw new Error('keyring locked')
      secrets.delete(id)
    },
  }
  return store
}

// Fast delays so that reconnects and probes happen within a test.
export const quickDelays = {
  reconnect: 60,
  liveness: 60_000,
  livenessLimit: 300,
  probe: 300,
  probeEvery: 60_000,
}

// A page-like document: an event target with a `hidden` flag.
export function pageDocument() {
  const document = new EventTarget()
  document.hidden = false
  return document
}

// The store and the page services it was given, for the test to look at.
export function createStore(options = {}) {
  const toasts = []
  const page = {
    storage: memoryStorage(),
    credentials: memoryCredentials(),
    location: { hostname: '127.0.0.1', search: '' },
    WebSocket: NodeWebSocket,
    document: pageDocument(),
    window: new EventTarget(),
    matchMedia: () => null,
    revokeObjectURL: () => {},
    toast: (type, text) => toasts.push({ type, text }),
    ...options,
    delays: { ...quickDelays, ...options.delays },
    connection: options.connection ?? createConnection(),
  }
  return { vm: useMessenger(page), toasts, ...page }
}

// Resolves when `probe` returns something truthy; fails after `timeout` ms.
export async function until(probe, timeout = 4000, what = 'condition') {
  const end = Date.now() + timeout
  for (;;) {
    const value = probe()
    if (value) return value
    if (Date.now() > end) throw new Error(`waited in vain for ${what}`)
    await new Promise((resolve) => setTimeout(resolve, 10))
  }
}

// A store signed in to `server` as `account`, its start view loaded and the
// server's frame log cleared; `track` receives it for the test's clean-up.
export async function signedInStore(server, { account, track, ...options } = {}) {
  const made = createStore(options)
  track?.(made.vm)
  await made.vm.ready
  const { email, password } = account ?? demoAccounts().demo
  Object.assign(made.vm, { endpoint: server.wsUrl, email, password })
  await made.vm.connect()
  if (!(await made.vm.authenticate('login'))) throw new Error(`${email} could not sign in`)
  await until(() => !made.vm.historyLoading, 4000, 'the start view')
  server.control.clearLog()
  return made
}

// A stand-in for the page's confirmation and prompt boxes: each box takes the
// next answer ("confirm", "cancel" or a typed text) and is recorded in `asked`.
export function scriptedBox(...answers) {
  const asked = []
  const open = (kind) => (text, title, options) => {
    asked.push({ kind, text, title, options })
    const answer = answers.shift() ?? 'cancel'
    if (answer === 'cancel') return Promise.reject('cancel')
    return Promise.resolve(kind === 'prompt' ? { value: answer, action: 'confirm' } : 'confirm')
  }
  return { asked, confirm: open('confirm'), prompt: open('prompt') }
}

// A clipboard in memory; `fail` makes writing reject (a page without the right).
export function memoryClipboard() {
  const clipboard = {
    text: '',
    fail: false,
    async writeText(text) {
      if (clipboard.fail) throw new Error('clipboard refused')
      clipboard.text = text
    },
  }
  return clipboard
}

// For tests that change the world: a fresh server for each test, and
// `signedIn` stores that are unmounted after it (their start toasts dropped).
export function freshServerEach() {
  const fresh = { server: null, stores: [] }
  beforeEach(async () => {
    fresh.server = await startChatServer()
  })
  afterEach(async () => {
    for (const vm of fresh.stores.splice(0)) vm.unmount()
    await fresh.server.close()
  })
  fresh.signedIn = async (options) => {
    const made = await signedInStore(fresh.server, {
      ...options,
      track: (vm) => fresh.stores.push(vm),
    })
    made.toasts.length = 0
    return made
  }
  return fresh
}
