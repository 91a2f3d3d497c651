// Saved server logins: the list in local storage (without passwords) and its
// repair. Passwords live only in the credential store (credentials.js).

export const PROFILE_LIMIT = 5

export const keys = Object.freeze({
  profiles: 'zelta.profiles',
  endpoint: 'zelta.endpoint',
  email: 'zelta.email',
  name: 'zelta.name',
  user: 'zelta.user',
  autoLogin: 'zelta.autoLogin',
  password: 'zelta.password',
})

export const profileLimitText = `Можно сохранить не более ${PROFILE_LIMIT} профилей. Удалите один из списка.`

const text = (value) => (typeof value === 'string' ? value : '')

export function profileKey(endpoint, email) {
  return `${text(endpoint).trim()}\n${text(email).trim().toLocaleLowerCase()}`
}

export const keyOf = (profile) => profileKey(profile?.endpoint, profile?.email)

// A new list with the profile at the end, without entries of its identity or of
// `replaceKey`; nothing when the rest already fills the list.
export function addSavedProfile(list, profile, replaceKey = '') {
  const key = keyOf(profile)
  const rest = list.filter((entry) => {
    const entryKey = keyOf(entry)
    return entryKey !== key && (!replaceKey || entryKey !== replaceKey)
  })
  if (rest.length >= PROFILE_LIMIT) return undefined
  return [...rest, profile]
}

const stored = (profile) => ({
  endpoint: profile.endpoint,
  email: profile.email,
  name: text(profile.name),
})

function readStoredList(storage) {
  const raw = storage.getItem(keys.profiles)
  if (raw === null || raw === '') return { missing: true, entries: [] }
  try {
    const parsed = JSON.parse(raw)
    return { missing: false, entries: Array.isArray(parsed) ? parsed : [] }
  } catch {
    return { missing: false, entries: [] }
  }
}

const wellFormed = (entry) =>
  entry !== null &&
  typeof entry === 'object' &&
  typeof entry.endpoint === 'string' &&
  entry.endpoint !== '' &&
  typeof entry.email === 'string' &&
  entry.email !== ''

// How many logins the stored data may yield, known before the credential store answers.
export function countStoredProfiles(storage) {
  const { missing, entries } = readStoredList(storage)
  if (missing) return storage.getItem(keys.endpoint) && storage.getItem(keys.email) ? 1 : 0
  return Math.min(entries.filter(wellFormed).length, PROFILE_LIMIT)
}

// Reads, repairs and rewrites the list. When the credential store fails, the
// list is returned as stored (passwords empty) and left untouched, so an
// unavailable keyring never erases the saved logins.
export async function loadSavedProfiles(storage, credentials) {
  const { missing, entries } = readStoredList(storage)
  const candidates = entries.filter(wellFormed)
  let outage = false

  // Old clients kept passwords in local storage: move them into the credential store.
  let migratedAny = false
  for (const entry of candidates) {
    if (typeof entry.password !== 'string' || entry.password === '') continue
    try {
      await credentials.remember(keyOf(entry), entry.password)
      delete entry.password
      migratedAny = true
    } catch {
      outage = true
    }
  }
  const lastEndpoint = text(storage.getItem(keys.endpoint))
  const lastEmail = text(storage.getItem(keys.email))
  const oldPassword = storage.getItem(keys.password)
  if (oldPassword !== null) {
    if (lastEndpoint && lastEmail && oldPassword) {
      try {
        await credentials.remember(profileKey(lastEndpoint, lastEmail), oldPassword)
        storage.removeItem(keys.password)
      } catch {
        outage = true
      }
    } else {
      storage.removeItem(keys.password)
    }
  }

  const recalled = new Map()
  const recall = async (key) => {
    if (!recalled.has(key)) {
      try {
        recalled.set(key, text(await credentials.recall(key)))
      } catch {
        outage = true
        recalled.set(key, '')
      }
    }
    return recalled.get(key)
  }

  const list = candidates.map((entry) => ({ ...stored(entry), password: '' }))
  if (missing && lastEndpoint && lastEmail) {
    const key = profileKey(lastEndpoint, lastEmail)
    const password = await recall(key)
    if (password && !list.some((entry) => keyOf(entry) === key)) {
      list.unshift({
        endpoint: lastEndpoint,
        email: lastEmail,
        password,
        name: text(storage.getItem(keys.name)),
      })
    }
  }
  for (const entry of list) entry.password = entry.password || (await recall(keyOf(entry)))

  if (outage) {
    // Only strip passwords that did move; keep every entry as it was.
    if (migratedAny) storage.setItem(keys.profiles, JSON.stringify(entries))
    const seen = new Set()
    return list
      .filter((entry) => !seen.has(keyOf(entry)) && seen.add(keyOf(entry)))
      .slice(0, PROFILE_LIMIT)
  }

  const seen = new Set()
  const repaired = list
    .filter((entry) => {
      const key = keyOf(entry)
      if (!entry.password || seen.has(key)) return false
      seen.add(key)
      return true
    })
    .slice(0, PROFILE_LIMIT)
  storage.setItem(keys.profiles, JSON.stringify(repaired.map(stored)))
  return repaired
}

// Writes the list (without passwords) and each password to the credential store.
// Resolves false when the credential store refused a password.
export async function storeSavedProfiles(storage, credentials, list) {
  storage.setItem(keys.profiles, JSON.stringify(list.map(stored)))
  let ok = true
  for (const profile of list) {
    if (!profile.password) continue
    try {
      await credentials.remember(keyOf(profile), profile.password)
    } catch {
      ok = false
    }
  }
  return ok
}
