// Accounts and sessions: "login", "register" and "profile".
import { ServerError } from '../errors.js'
import {
  createSession,
  createUser,
  findUserByEmail,
  normalizeEmail,
  ownProfile,
  verifyPassword,
} from '../state.js'

const EMAIL_PATTERN = /^[^\s@]+@[^\s@]+$/
const MIN_PASSWORD = 8
const MAX_NAME = 64

function startSession(ctx, user) {
  const session = createSession(ctx.state, user.id)
  ctx.server.signIn(ctx.connection, session)
  ctx.reply.token = session.token
  ctx.reply.user_id = user.id
  return ownProfile(ctx.state, user)
}

export default function register(server) {
  server.handle(
    'login',
    async (ctx, { email, password }) => {
      const user = findUserByEmail(ctx.state, email)
      // An unknown address and a wrong password get the same answer.
      if (!user || !(await verifyPassword(password ?? '', user.passwordHash))) {
        throw new ServerError('invalid_credentials')
      }
      return startSession(ctx, user)
    },
    { auth: false },
  )

  server.handle(
    'register',
    async (ctx, { email, password, name }) => {
      if (!ctx.state.settings.registrationEnabled) throw new ServerError('registration_is_disabled')
      const address = normalizeEmail(email)
      if (
        !EMAIL_PATTERN.test(address) ||
        typeof password !== 'string' ||
        password.length < MIN_PASSWORD
      ) {
        throw new ServerError('valid_email_and_password_8_chars_required')
      }
      const displayName = String(name ?? '').trim() || address.split('@')[0]
      if (displayName.length > MAX_NAME) throw new ServerError('valid_name_required')
      if (findUserByEmail(ctx.state, address)) throw new ServerError('registration_failed')
      const user = await createUser(ctx.state, { email: address, password, name: displayName })
      return startSession(ctx, user)
    },
    { auth: false },
  )

  server.handle('profile', (ctx) => ownProfile(ctx.state, ctx.user))
}
