// `useMessenger`: the web client's one state object, assembled from modules by
// concern. Each module is `install(vm, ctx)`: it adds its members to the same
// reactive object and shares the store's internals with the others through `ctx`:
//   requests  send(type, fields) / record(...) / list(...) over the one connection
//   internal  session-scoped internals (state.js), wiped with the session
//   versions  counters of loads a later action can overtake
//   hooks     mount / unmount / reset lists a module pushes its own steps onto
//   toast, confirm, storage, timers, delays, clock, document, window: the page's services

import { reactive, ref, shallowReactive, watch } from 'vue'
import { ElMessageBox } from 'element-plus'
import { ServerConnection } from '../connection/ServerConnection.js'
import { credentialStore } from '../connection/credentials.js'
import { insideShell, invoke } from '../connection/shell.js'
import { installActions } from './actions.js'
import { installContacts } from './contacts.js'
import { installConversations } from './conversations.js'
import { installDerived } from './derived.js'
import { installDraft } from './draft.js'
import { installEvents } from './events.js'
import { installHistory } from './history.js'
import { installLinks } from './links.js'
import { installLists } from './lists.js'
import { installMedia } from './media.js'
import { installPins } from './pins.js'
import { installProfile } from './profile.js'
import { installProfiles } from './profiles.js'
import { installReading } from './reading.js'
import { createRequests, eventOf } from './requests.js'
import { installSending } from './sending.js'
import { defaultDelays, installSession } from './session.js'
import { freshInternals, initialState } from './state.js'
import { installUpkeep } from './upkeep.js'
import { confirmBox, toast } from './toast.js'

const mobileQuery =
  '(max-width: 640px), (max-width: 960px) and (max-height: 500px) and (pointer: coarse)'

// Options replace the page's own services (tests run the store in Node).
export function useMessenger(options = {}) {
  const page = globalThis
  const storage = options.storage ?? page.localStorage
  const location = options.location ?? page.location
  const WebSocket = options.WebSocket ?? page.WebSocket
  const connection = options.connection ?? new ServerConnection({ WebSocket })
  const vm = reactive(initialState(storage, location))

  const ctx = {
    connection,
    storage,
    location,
    WebSocket,
    document: options.document ?? page.document,
    window: options.window ?? page.window,
    credentials: options.credentials ?? credentialStore(insideShell() ? { invoke } : {}),
    toast: options.toast ?? toast,
    confirm: options.confirm ?? confirmBox,
    messageBox: options.messageBox ?? ElMessageBox,
    clipboard: options.clipboard ?? page.navigator?.clipboard,
    checkForUpdates: options.checkForUpdates ?? ((address) => address),
    revokeObjectURL: options.revokeObjectURL ?? ((url) => page.URL?.revokeObjectURL?.(url)),
    createObjectURL: options.createObjectURL ?? ((blob) => page.URL.createObjectURL(blob)),
    fetch: options.fetch ?? ((...args) => page.fetch(...args)),
    // Uploads go through it where the page has one: only it reports upload progress.
    XMLHttpRequest: options.XMLHttpRequest ?? page.XMLHttpRequest,
    encodePicture: options.encodePicture,
    squareAvatar: options.squareAvatar,
    timers: options.timers ?? {
      setTimeout: (fn, ms) => page.setTimeout(fn, ms),
      clearTimeout: (id) => page.clearTimeout(id),
      setInterval: (fn, ms) => page.setInterval(fn, ms),
      clearInterval: (id) => page.clearInterval(id),
    },
    delays: { ...defaultDelays, ...options.delays },
    requests: createRequests(connection),
    internal: shallowReactive(freshInternals()),
    // Counters of loads that a later action can overtake; raised, never reset.
    versions: { navigation: 0, member: 0, bots: 0, pins: 0, ownAvatar: 0 },
    now: options.now ?? Date.now,
    clock: null,
    // Modules add what they do at page start and end and on a session wipe.
    hooks: { mount: [], unmount: [], reset: [] },
  }

  ctx.clock = ref(ctx.now())
  installDerived(vm, ctx)
  installProfiles(vm, ctx)
  installSession(vm, ctx)
  installUpkeep(vm, ctx)
  installLists(vm, ctx)
  installProfile(vm, ctx)
  installReading(vm, ctx)
  installHistory(vm, ctx)
  installPins(vm, ctx)
  installActions(vm, ctx)
  installEvents(vm, ctx, { Notification: options.Notification ?? page.Notification })
  installMedia(vm, ctx)
  installLinks(vm, ctx)
  installContacts(vm, ctx)
  installConversations(vm, ctx)
  installSending(vm, ctx)
  installDraft(vm, ctx)
  installMobile(vm, ctx, options.matchMedia ?? page.matchMedia?.bind(page))
  watch(
    () => vm.autoLinks,
    (on) => storage.setItem('zelta.autoLinks', on ? 'on' : 'off'),
  )

  vm.startupRestoring = ctx.startupProfiles > 0
  connection.onEvent = (frame) => {
    const event = eventOf(frame)
    if (!event) return
    const warn = (error) => console.warn('Событие сервера не обработано', event.type, error)
    try {
      if (typeof vm.onEvent === 'function') vm.onEvent(event)?.catch?.(warn)
      else if (event.type === 'disconnected') ctx.onDisconnected()
    } catch (error) {
      warn(error)
    }
  }
  vm.ready = ctx.profilesReady
  return vm
}

function installMobile(vm, ctx, matchMedia) {
  const query = matchMedia?.(mobileQuery)
  if (!query) return
  const follow = () => (vm.mobile = query.matches)
  follow()
  query.addEventListener?.('change', follow)
  ctx.hooks.unmount.push(() => query.removeEventListener?.('change', follow))
}
