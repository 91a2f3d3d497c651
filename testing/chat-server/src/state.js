// The server's whole world, in memory. Handlers keep their data here so that
// tests can look at it and seeds can fill it.
import { randomBytes, scrypt, timingSafeEqual } from 'node:crypto'
import { promisify } from 'node:util'

const scryptAsync = promisify(scrypt)
const KEY_LENGTH = 32

export function createState() {
  return {
    settings: {
      registrationEnabled: true,
      socialNetwork: true,
      emojiSet: 'noto',
    },
    ids: {},
    users: new Map(), // id -> account
    sessions: new Map(), // token -> { token, userId, createdAt }
  }
}

// Ids of each kind count up from 1, like a database's serial columns.
export function nextId(state, kind) {
  state.ids[kind] = (state.ids[kind] ?? 0) + 1
  return state.ids[kind]
}

export function normalizeEmail(email) {
  return String(email ?? '')
    .trim()
    .toLowerCase()
}

export function findUserByEmail(state, email) {
  const wanted = normalizeEmail(email)
  for (const user of state.users.values()) if (user.email === wanted) return user
  return null
}

export async function hashPassword(password) {
  const salt = randomBytes(16)
  const key = await scryptAsync(String(password), salt, KEY_LENGTH)
  return `scrypt:${salt.toString('hex')}:${key.toString('hex')}`
}

export async function verifyPassword(password, stored) {
  const [scheme, saltHex, keyHex] = String(stored).split(':')
  if (scheme !== 'scrypt' || !saltHex || !keyHex) return false
  const expected = Buffer.from(keyHex, 'hex')
  const key = await scryptAsync(String(password), Buffer.from(saltHex, 'hex'), expected.length)
  return timingSafeEqual(key, expected)
}

export async function createUser(state, { email, password, name, role = 'user', about = '' }) {
  const user = {
    id: nextId(state, 'user'),
    email: normalizeEmail(email),
    passwordHash: await hashPassword(password),
    name: String(name ?? '').trim(),
    role,
    about,
    preview: true,
    avatarUrl: '',
    createdAt: Date.now(),
  }
  state.users.set(user.id, user)
  return user
}

export function createSession(state, userId) {
  const session = { token: randomBytes(24).toString('base64url'), userId, createdAt: Date.now() }
  state.sessions.set(session.token, session)
  return session
}

// The `OwnProfile` record the client reads from "profile".
export function ownProfile(state, user) {
  return {
    user_id: user.id,
    name: user.name,
    email: user.email,
    about: user.about,
    preview: user.preview,
    avatar_url: user.avatarUrl,
    registration_enabled: state.settings.registrationEnabled,
    emoji_set: state.settings.emojiSet,
    social_network: state.settings.socialNetwork,
    role: user.role,
  }
}
