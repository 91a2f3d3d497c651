// The session: address check, the four stages of connecting, sign-in and
// registration, reconnection, the liveness check, probes of saved servers,
// page start and end, and the wipe of a session.

import { errorText } from '../connection/errors.js'
import {
  addSavedProfile,
  keyOf,
  keys,
  profileKey,
  profileLimitText,
} from '../connection/profiles.js'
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
    checkedSocket: null,
    connectedEndpoint: '',
    intervals: [],
    listeners: [],
  }
  const trimmed = (value) => String(value ?? '').trim()

  ctx.session = {
    get connectedEndpoint() {
      return s.connectedEndpoint
    },
    get attempt() {
      return s.attempt
    },
    // Makes a running attempt stale and ends the link (choosing a profile).
    makeStale() {
      vm.stopReconnect()
      s.attempt += 1
      connection.close()
    },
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
      ctx.profiles.saveList(list)

      await vm.loadConversations()
      if (!current()) return false
      await vm.loadProfile()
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

  async function checkLiveness() {
    if (ctx.document?.hidden || s.connecting) return
    if (!vm.connected) {
      if (s.reconnectTimer !== null && !vm.busy) {
        connect({ autoLogin: true, quiet: true, keepRestoring: !vm.signedIn })
      }
      return
    }
    const socket = connection.socket
    if (!vm.signedIn || !connection.token || s.checkedSocket === socket) return
    s.checkedSocket = socket
    try {
      await ctx.requests.send('profile', {}, delays.livenessLimit)
    } catch (failure) {
      const lost =
        failure?.network ||
        ['invalid_or_expired_session', 'authenticate_first'].includes(failure?.code)
      if (connection.socket !== socket || !vm.signedIn || !lost) return
      connection.close()
      vm.connected = false
      if (vm.busy) scheduleReconnect()
      else connect({ autoLogin: true, quiet: true })
    } finally {
      if (s.checkedSocket === socket) s.checkedSocket = null
    }
  }

  function probe(profile) {
    const key = keyOf(profile)
    return new Promise((resolve) => {
      let socket = null
      let timer = null
      let decided = false
      const decide = (reachable) => {
        if (decided) return
        decided = true
        ctx.timers.clearTimeout(timer)
        if (socket) {
          socket.onopen = socket.onclose = null
          // Closing a socket that is still opening reports an error; nobody wants it.
          socket.onerror = () => {}
          try {
            socket.close()
          } catch {
            // already closed
          }
        }
        vm.serverStatuses = { ...vm.serverStatuses, [key]: reachable }
        resolve()
      }
      try {
        socket = new ctx.WebSocket(trimmed(profile.endpoint))
      } catch {
        decide(false)
        return
      }
      timer = ctx.timers.setTimeout(() => decide(false), delays.probe)
      socket.onopen = () => decide(true)
      socket.onerror = () => decide(false)
      socket.onclose = () => decide(false)
    })
  }

  const probeServers = () => Promise.all(vm.savedProfiles.map(probe))

  async function pickStartupProfile() {
    if (storage.getItem(keys.autoLogin) === 'false') return null
    const last = profileKey(storage.getItem(keys.endpoint) ?? '', storage.getItem(keys.email) ?? '')
    const chosen =
      vm.savedProfiles.find((profile) => keyOf(profile) === last) ?? vm.savedProfiles.at(-1)
    if (!chosen) return null
    await ctx.profiles.useProfile(chosen, true)
    return chosen
  }

  // Session-scoped state back to its initial values; object URLs released.
  function wipeSession() {
    ctx.versions.navigation += 1
    ctx.versions.ownAvatar += 1
    ctx.versions.member += 1
    ctx.versions.bots += 1
    ctx.versions.pins += 1
    const revoke = ctx.revokeObjectURL
    if (vm.userAvatarObjectURL) revoke(vm.userAvatarObjectURL)
    for (const url of ctx.internal.avatarUrls.values()) revoke(url)
    ctx.internal.avatarUrls.clear()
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

  function on(target, type, handler) {
    if (!target?.addEventListener) return
    target.addEventListener(type, handler)
    s.listeners.push(() => target.removeEventListener(type, handler))
  }

  async function mount() {
    const liveness = () => checkLiveness()
    for (const hook of ctx.hooks.mount) hook()
    on(ctx.document, 'visibilitychange', liveness)
    on(ctx.window, 'online', liveness)
    on(ctx.window, 'pageshow', liveness)
    on(ctx.window?.navigator?.connection, 'change', liveness)
    s.intervals.push(ctx.timers.setInterval(liveness, delays.liveness))
    s.intervals.push(ctx.timers.setInterval(() => (ctx.clock.value = ctx.now()), delays.clock))

    await ctx.profilesReady
    if (vm.savedProfiles.length) {
      probeServers()
      s.intervals.push(ctx.timers.setInterval(probeServers, delays.probeEvery))
      if (await pickStartupProfile())
        await connect({ autoLogin: true, quiet: true, keepRestoring: true })
      else vm.startupRestoring = false
    } else {
      vm.startupRestoring = false
    }
  }

  function unmount() {
    for (const hook of ctx.hooks.unmount) hook()
    for (const remove of s.listeners.splice(0)) remove()
    for (const interval of s.intervals.splice(0)) ctx.timers.clearInterval(interval)
    stopReconnect()
    s.attempt += 1
    ctx.versions.ownAvatar += 1
    if (vm.userAvatarObjectURL) ctx.revokeObjectURL(vm.userAvatarObjectURL)
    for (const url of ctx.internal.avatarUrls.values()) ctx.revokeObjectURL(url)
    ctx.internal.avatarUrls.clear()
    connection.close()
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
    checkLiveness,
    probeServers,
    resetSession,
    mount,
    unmount,
    validateEndpoint,
    connectionErrorText,
  })
  Object.defineProperty(vm, 'connectedEndpoint', { get: () => s.connectedEndpoint })
}
