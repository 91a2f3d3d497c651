// The real store for view tests, without a server: page services kept in memory and
// operations that a test wants to watch replaced by spies.
import { vi } from 'vitest'
import { useMessenger } from '../store/index.js'

function memoryStorage(entries) {
  const items = new Map(Object.entries(entries))
  return {
    get length() {
      return items.size
    },
    key: (index) => [...items.keys()][index] ?? null,
    getItem: (key) => (items.has(key) ? items.get(key) : null),
    setItem: (key, value) => void items.set(key, String(value)),
    removeItem: (key) => void items.delete(key),
  }
}

const noCredentials = {
  remember: async () => {},
  recall: async () => null,
  forget: async () => {},
}

export function viewStore({ mobile = false, storage = {}, spy = [], ...members } = {}) {
  const vm = useMessenger({
    storage: memoryStorage(storage),
    credentials: noCredentials,
    toast: () => {},
    matchMedia: () => ({ matches: mobile, addEventListener() {}, removeEventListener() {} }),
  })
  for (const name of spy) vm[name] = vi.fn()
  Object.assign(vm, members)
  return vm
}
