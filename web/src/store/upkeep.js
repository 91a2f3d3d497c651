// Staying connected: the liveness check, probes of the saved servers, the
// automatic sign-in at page start, and the page's start and end.

import { keyOf, keys, profileKey } from '../connection/profiles.js'

export function installUpkeep(vm, ctx) {
  const { connection, storage, delays } = ctx
  const trimmed = (value) => String(value ?? '').trim()
  // The socket whose liveness is being checked: one check per socket.
  const checking = { socket: null }
  const intervals = []
  const listeners = []
  let mounted = false

  async function checkLiveness() {
    if (ctx.document?.hidden || ctx.session.connecting) return
    if (!vm.connected) {
      if (ctx.session.reconnectArmed && !vm.busy) {
        vm.connect({ autoLogin: true, quiet: true, keepRestoring: !vm.signedIn })
      }
      return
    }
    const socket = connection.socket
    if (!vm.signedIn || !connection.token || checking.socket === socket) return
    checking.socket = socket
    try {
      await ctx.requests.send('profile', {}, delays.livenessLimit)
    } catch (failure) {
      const lost =
        failure?.network ||
        ['invalid_or_expired_session', 'authenticate_first'].includes(failure?.code)
      if (connection.socket !== socket || !vm.signedIn || !lost) return
      connection.close()
      vm.connected = false
      if (vm.busy) vm.scheduleReconnect()
      else vm.connect({ autoLogin: true, quiet: true })
    } finally {
      if (checking.socket === socket) checking.socket = null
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

  function on(target, type, handler) {
    if (!target?.addEventListener) return
    target.addEventListener(type, handler)
    listeners.push(() => target.removeEventListener(type, handler))
  }

  async function mount() {
    mounted = true
    const liveness = () => checkLiveness()
    for (const hook of ctx.hooks.mount) hook()
    on(ctx.document, 'visibilitychange', liveness)
    on(ctx.window, 'online', liveness)
    on(ctx.window, 'pageshow', liveness)
    on(ctx.window?.navigator?.connection, 'change', liveness)
    intervals.push(ctx.timers.setInterval(liveness, delays.liveness))
    intervals.push(ctx.timers.setInterval(() => (ctx.clock.value = ctx.now()), delays.clock))

    await ctx.profilesReady
    // The page may have ended while the saved profiles were read.
    if (!mounted) return
    if (vm.savedProfiles.length) {
      probeServers()
      intervals.push(ctx.timers.setInterval(probeServers, delays.probeEvery))
      if (await pickStartupProfile())
        await vm.connect({ autoLogin: true, quiet: true, keepRestoring: true })
      else vm.startupRestoring = false
    } else {
      vm.startupRestoring = false
    }
  }

  function unmount() {
    mounted = false
    for (const hook of ctx.hooks.unmount) hook()
    for (const remove of listeners.splice(0)) remove()
    for (const interval of intervals.splice(0)) ctx.timers.clearInterval(interval)
    ctx.session.makeStale()
    ctx.session.releaseAvatars()
  }

  Object.assign(vm, { checkLiveness, probeServers, mount, unmount })
}
