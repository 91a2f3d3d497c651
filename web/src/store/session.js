// The session: address check, the four stages of connecting, sign-in and
// registration, the reconnect timer, and the wipe of a session.

import { errorText } from '../connection/errors.js'
import { addSavedProfile, keyOf, keys, profileLimitText } from '../connection/profiles.js'
import { freshInternals, freshSession } from './state.js'

export const addressFormatText = 'Укажите адрес сервера в формате wss://chat.example.ru/ws'
const addressChangedText = 'Адрес изменился. Подключитесь снова.'
const updateInstalledText = 'Завершите установку и перезапустите приложение'
const notConnectedText = 'Подключитесь к выбранному серверу перед входом.'
const reconnectText = 'Сервер недоступен. Повторное подключение через 5 секунд…'
const socketFailedText = 'Не удалось открыть WebSocket. Проверьте путь /ws и настройки прокси.'
const updateTimeoutText = 'Сервер не ответил на проверку обновлений за 15 секунд.'
const updateFetchText =
  'Не удалось проверить обновления. Проверьте доступ к /media/updates, настройки сети и сертификат.'
const updateMalformedText = 'Сервер вернул неверный ответ на запрос /media/updates.'

export const defaultDelays = Object.freeze({
  reconnect: 5000,
  liveness: 30000,
  livenessLimit: 5000,
  probe: 4000,
  probeEvery: 30000,
  clock: 60000,
})

export function validateEndpoint(address) {
  const text = String(address ?? '').trim()
  let url
  try {
    url = new URL(text)
  } catch {
    throw new Error(addressFormatText)
  }
  const refused =
    !['ws:', 'wss:', 'https:'].includes(url.protocol) ||
    url.username ||
    url.password ||
    url.hash ||
    text.includes('#') ||
    !url.pathname.endsWith('/ws')
  if (refused) throw new Error(addressFormatText)
  return url
}

// The server's HTTP base: no query, no trailing "/ws", "ws" schemes as "http".
export function httpBase(address) {
  return String(address ?? '')
    .trim()
    .replace(/[?#].*$/, '')
    .replace(/\/ws$/, '')
    .replace(/^ws/, 'http')
}

// The update check tells what went wrong through `kind`; a fetch that timed out
// or was aborted carries the platform's own error name.
const failureKind = (failure) => {
  if (failure?.kind) return failure.kind
  if (failure?.name === 'TimeoutError' || failure?.name === 'AbortError') return 'timeout'
  return ''
}

export function connectionErrorText(stage, failure) {
  const own = () => failure?.message || String(failure ?? '')
  if (stage === 'address') return own()
  if (stage === 'socket') return socketFailedText
  const kind = failureKind(failure)
  if (kind === 'timeout' || kind === 'abort') return updateTimeoutText
  if (kind === 'fetch') return updateFetchText
  if (kind === 'malformed') return updateMalformedText
  return own()
}

const isTransient = (stage, failure) =>
  stage === 'socket' ||
  Boolean(failure?.network) ||
  (stage === 'updates' && ['fetch', 'timeout', 'abort'].includes(failureKind(failure)))

export function installSession(vm, ctx) {
  const { connection, storage } = ctx
  const delays = ctx.delays
  const s = {
    attempt: 0,
    connecting: false,
    reconnectTimer: null,
    connectedEndpoint: '',
  }
  const trimmed = (value) => String(value ?? '').trim()

  ctx.session = {
    get connecting() {
      return s.connecting
    },
    get reconnectArmed() {
      return s.reconnectTimer !== null
    },
    // Makes a running attempt stale and ends the link (choosing a profile, page end).
    makeStale() {
      stopReconnect()
      s.attempt += 1
      connection.close()
    },
    releaseAvatars,
  }

  function stopReconnect() {
    if (s.reconnectTimer !== null) ctx.timers.clearTimeout(s.reconnectTimer)
    s.reconnectTimer = null
  }

  function scheduleReconnect(force = false) {
    stopReconnect()
    if (!(vm.signedIn || force) || !trimmed(vm.endpoint) || !trimmed(vm.email) || !vm.password)
      return
    vm.connectionStatus = reconnectText
    s.reconnectTimer = ctx.timers.setTimeout(() => {
      s.reconnectTimer = null
      if (vm.busy || s.connecting) scheduleReconnect(force)
      else connect({ autoLogin: true, quiet: true, keepRestoring: force })
    }, delays.reconnect)
  }

  async function connect({ autoLogin = false, quiet = false, keepRestoring = false } = {}) {
    if (vm.busy || s.connecting) return
    stopReconnect()
    s.connecting = true
    const attempt = ++s.attempt
    const current = () => attempt === s.attempt
    vm.busy = true
    let stage = 'address'
    try {
      const address = trimmed(vm.endpoint)
      validateEndpoint(address)
      storage.setItem(keys.endpoint, address)
      connection.close()
      vm.connected = false
      vm.showLogin = false

      stage = 'updates'
      vm.connectionStatus = 'Проверяем обновления…'
      const url = await ctx.checkForUpdates(address, httpBase(address))
      if (!current()) return
      if (!url) throw new Error(updateInstalledText)

      stage = 'socket'
      vm.connectionStatus = 'Открываем WebSocket…'
      await connection.connect(url)
      if (!current()) return
      if (trimmed(vm.endpoint) !== address) {
        stage = 'address'
        throw new Error(addressChangedText)
      }
      s.connectedEndpoint = address
      vm.connected = true
      vm.connectionStatus = 'Соединение установлено'

      if (autoLogin && trimmed(vm.email) && vm.password) {
        stage = 'auth'
        const signedIn = await authenticate('login', true)
        if (!signedIn && current()) {
          stopReconnect()
          vm.startupRestoring = false
          vm.showLogin = true
        }
      } else {
        // Without a password to sign in with there is nothing to restore: show the form.
        vm.startupRestoring = false
        vm.showLogin = true
        ctx.toast('success', 'Соединение с сервером установлено')
      }
    } catch (failure) {
      if (!current()) return
      vm.connected = false
      connection.close()
      vm.connectionStatus = connectionErrorText(stage, failure)
      const transient = isTransient(stage, failure)
      if (!(keepRestoring && transient)) vm.startupRestoring = false
      if (!(quiet && transient)) ctx.toast('error', vm.connectionStatus)
      if (autoLogin && transient) scheduleReconnect(keepRestoring)
      else stopReconnect()
    } finally {
      if (current()) {
        vm.busy = false
        s.connecting = false
      }
    }
  }

  // Opens what the page address names after a first sign-in, else a section.
  function openStartView() {
    const query = new URLSearchParams(ctx.location?.search ?? '')
    if (query.get('join')) vm.openMessageLink?.('conversation', query.get('join'))
    else if (query.get('user')) vm.openMessageLink?.('user', query.get('user'))
    else vm.selectSection?.(!vm.mobile && vm.socialNetwork ? 'feed' : 'contacts')
  }

  // After a reconnect: bring a previewed or open conversation up to date.
  async function resumeOpenView(attempt) {
    const open = vm.selected
    if (!open) return
    if ((open.kind === 'group' || open.kind === 'channel') && open.joined === false) {
      const reply = await ctx.requests.record('open_named_conversation', { name: open.slug })
      if (attempt !== s.attempt) return
      if (vm.selected === open && reply && reply.id === open.id) {
        Object.assign(open, reply)
        await vm.resyncHistory?.(true)
      }
    } else if (open.kind !== 'tag') {
      await vm.resyncHistory?.(true)
    }
  }

  async function authenticate(kind, rethrowNetwork = false) {
    const attempt = s.attempt
    const current = () => attempt === s.attempt
    const renewed = vm.signedIn
    stopReconnect()
    vm.busy = true
    let taken = false
    try {
      if (!vm.connected || trimmed(vm.endpoint) !== s.connectedEndpoint) {
        throw new Error(notConnectedText)
      }
      const profile = {
        endpoint: trimmed(vm.endpoint),
        email: trimmed(vm.email),
        password: vm.password,
        name: trimmed(vm.displayName),
      }
      const reply = await ctx.requests.send(kind === 'register' ? 'register' : 'login', {
        email: profile.email,
        password: profile.password,
        name: profile.name,
      })
      if (!current()) return false

      const list = addSavedProfile(vm.savedProfiles, profile, vm.activeProfile)
      if (!list) {
        // The server accepted the sign-in; leave no signed-in socket behind.
        connection.close()
        vm.connected = false
        throw new Error(profileLimitText)
      }

      connection.token = typeof reply?.token === 'string' ? reply.token : ''
      vm.userId = Number.isFinite(reply?.user_id) ? reply.user_id : 0
      stopReconnect()
      vm.signedIn = true
      taken = true
      if (renewed) vm.loadPins?.()
      vm.connectionStatus = ''
      vm.showLogin = false
      storage.setItem(keys.user, String(vm.userId))
      storage.setItem(keys.email, profile.email)
      storage.setItem(keys.name, profile.name)
      storage.setItem(keys.autoLogin, 'true')
      vm.activeProfile = keyOf(profile)

      // The profile is asked for together with the lists (one round trip, not two) and
      // still taken after them.
      const lists = vm.loadConversations()
      const profileReply = ctx.requests.record('profile')
      profileReply.catch(() => {})
      // Saved once the requests are out: the credential store's work need not delay them.
      ctx.profiles.saveList(list)
      await lists
      if (!current()) return false
      await vm.loadProfile(profileReply)
      if (!current()) return false
      vm.refreshPushState?.()?.catch?.(() => {})

      if (renewed) await resumeOpenView(attempt)
      else openStartView()
      // The automatic sign-in at page start has done its work.
      vm.startupRestoring = false
      return true
    } catch (failure) {
      if (!current()) return false
      if (rethrowNetwork && failure?.network) throw failure
      if (!taken && renewed) {
        // A refused renewal: sign out rather than keep the screens over a dead session.
        const connected = vm.connected
        wipeSession()
        vm.connected = connected
      }
      if (!taken && failure?.code === 'invalid_credentials') {
        vm.signedIn = false
        storage.setItem(keys.autoLogin, 'false')
      }
      vm.connectionStatus = errorText(failure)
      vm.showLogin = !taken
      vm.startupRestoring = false
      ctx.toast('error', vm.connectionStatus)
      return false
    } finally {
      if (!rethrowNetwork && current()) vm.busy = false
    }
  }

  // The own picture and the cache of other users' pictures, object URLs revoked.
  function releaseAvatars() {
    ctx.versions.ownAvatar += 1
    if (vm.userAvatarObjectURL) ctx.revokeObjectURL(vm.userAvatarObjectURL)
    vm.userAvatarObjectURL = ''
    for (const url of ctx.internal.avatarUrls.values()) ctx.revokeObjectURL(url)
    ctx.internal.avatarUrls.clear()
  }

  // Session-scoped state back to its initial values; object URLs released.
  function wipeSession() {
    for (const scope of Object.keys(ctx.versions)) ctx.versions[scope] += 1
    releaseAvatars()
    connection.token = ''
    Object.assign(vm, freshSession())
    Object.assign(ctx.internal, freshInternals())
    for (const hook of ctx.hooks.reset) hook()
  }

  function resetSession() {
    stopReconnect()
    s.attempt += 1
    s.connecting = false
    connection.close()
    wipeSession()
  }

  // Until the event dispatcher is installed as `onEvent`, a lost link is handled here.
  ctx.onDisconnected = () => {
    vm.connected = false
    if (vm.signedIn) scheduleReconnect()
  }

  Object.assign(vm, {
    connect,
    authenticate,
    scheduleReconnect,
    stopReconnect,
    resetSession,
    validateEndpoint,
    connectionErrorText,
  })
  Object.defineProperty(vm, 'connectedEndpoint', { get: () => s.connectedEndpoint })
}
