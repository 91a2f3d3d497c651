// The protected credential store: one password per profile identity, with
// remember, recall and forget. Inside the desktop shell the shell's credential
// component keeps them in the system keyring; in a browser they are encrypted
// with AES-GCM under a key that cannot be exported, key and ciphertexts in IndexedDB.

const DATABASE = 'quillet-credentials'
const KEYS = 'keys'
const SECRETS = 'secrets'
const KEY_NAME = 'aes-gcm'

const settle = (request) =>
  new Promise((resolve, reject) => {
    request.onsuccess = () => resolve(request.result)
    request.onerror = () => reject(request.error)
  })

const finished = (transaction) =>
  new Promise((resolve, reject) => {
    transaction.oncomplete = () => resolve()
    transaction.onerror = () => reject(transaction.error)
    transaction.onabort = () => reject(transaction.error ?? new Error('transaction aborted'))
  })

export function browserCredentials({
  indexedDB = globalThis.indexedDB,
  crypto = globalThis.crypto,
} = {}) {
  let database = null
  let keyPromise = null

  const open = () => {
    if (!indexedDB || !crypto?.subtle) {
      return Promise.reject(new Error('Защищённое хранилище паролей недоступно'))
    }
    database ??= (() => {
      const request = indexedDB.open(DATABASE, 1)
      request.onupgradeneeded = () => {
        request.result.createObjectStore(KEYS)
        request.result.createObjectStore(SECRETS)
      }
      return settle(request)
    })().catch((error) => {
      database = null
      throw error
    })
    return database
  }

  // The one key, made on first use; a key another tab stored first wins.
  const key = () => {
    keyPromise ??= (async () => {
      const db = await open()
      const stored = await settle(db.transaction(KEYS).objectStore(KEYS).get(KEY_NAME))
      if (stored) return stored
      const made = await crypto.subtle.generateKey({ name: 'AES-GCM', length: 256 }, false, [
        'encrypt',
        'decrypt',
      ])
      const transaction = db.transaction(KEYS, 'readwrite')
      const keys = transaction.objectStore(KEYS)
      let winner = made
      keys.get(KEY_NAME).onsuccess = (event) => {
        if (event.target.result) winner = event.target.result
        else keys.add(made, KEY_NAME)
      }
      await finished(transaction)
      return winner
    })().catch((error) => {
      keyPromise = null
      throw error
    })
    return keyPromise
  }

  const encoder = new TextEncoder()

  return {
    async remember(id, password) {
      const aes = await key()
      const iv = crypto.getRandomValues(new Uint8Array(12))
      // The identity is bound in, so a ciphertext cannot be moved to another profile.
      const data = await crypto.subtle.encrypt(
        { name: 'AES-GCM', iv, additionalData: encoder.encode(id) },
        aes,
        encoder.encode(password),
      )
      const db = await open()
      const transaction = db.transaction(SECRETS, 'readwrite')
      transaction.objectStore(SECRETS).put({ iv, data }, id)
      await finished(transaction)
    },

    async recall(id) {
      const db = await open()
      const entry = await settle(db.transaction(SECRETS).objectStore(SECRETS).get(id))
      if (!entry) return null
      const aes = await key()
      const plain = await crypto.subtle.decrypt(
        { name: 'AES-GCM', iv: entry.iv, additionalData: encoder.encode(id) },
        aes,
        entry.data,
      )
      return new TextDecoder().decode(plain)
    },

    async forget(id) {
      const db = await open()
      const transaction = db.transaction(SECRETS, 'readwrite')
      transaction.objectStore(SECRETS).delete(id)
      await finished(transaction)
    },
  }
}

// The desktop shell's credential component, reached through its command bridge.
export function shellCredentials(invoke) {
  return {
    remember: (id, password) => invoke('credentials:remember', { id, password }).then(() => {}),
    recall: async (id) => {
      const password = await invoke('credentials:recall', { id })
      return typeof password === 'string' && password !== '' ? password : null
    },
    forget: (id) => invoke('credentials:forget', { id }).then(() => {}),
  }
}

// The store for this page: the shell's when the page runs inside it, else the browser's.
export function credentialStore({ invoke = null } = {}) {
  return invoke ? shellCredentials(invoke) : browserCredentials()
}
