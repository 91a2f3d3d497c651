// The page's one way into the desktop shell. Inside the desktop program the
// shell injects its bridge before any page script runs; in an ordinary browser
// there is none, every call here is skipped and the platform word is "web".

const BRIDGE_KEY = '__QUILLET_BRIDGE__'
const CHANNEL_KEY = '__QUILLET_CHANNEL__'

export const WEB_PLATFORM = 'web'
export const OUTSIDE_SHELL_TEXT = 'Нет связи с оболочкой приложения'

function bridge() {
  return globalThis[BRIDGE_KEY]
}

// A failed shell call. Its text is the shell's own failure text, unchanged,
// both as `message` and as the string form, so it can be shown as it is.
export class ShellError extends Error {
  constructor(text) {
    super(String(text))
    this.name = 'ShellError'
  }

  toString() {
    return this.message
  }
}

export function insideShell() {
  return bridge() !== undefined
}

// Calls a shell command by its exact name with one argument object. Resolves
// with the command's JSON answer; rejects with a ShellError carrying its text.
export function invoke(command, args = {}) {
  const b = bridge()
  if (!b) return Promise.reject(new ShellError(OUTSIDE_SHELL_TEXT))
  return b.invoke(command, args).catch((text) => {
    throw new ShellError(text)
  })
}

// A stream of values from a command to the page, passed as an argument of the
// command. `onValue` receives the values in the order the shell sent them.
export class Channel {
  #id

  constructor(onValue) {
    const b = bridge()
    if (!b) throw new ShellError(OUTSIDE_SHELL_TEXT)
    this.#id = b.channel((value) => onValue(value))
  }

  toJSON() {
    return { [CHANNEL_KEY]: this.#id }
  }
}

// "linux-amd64" or "windows-x64" inside the desktop program, "web" elsewhere.
export async function platformWord() {
  if (!insideShell()) return WEB_PLATFORM
  return invoke('update_platform')
}

// Opens an address in the desktop's default program.
export function openUrl(url) {
  return invoke('opener:open_url', { url })
}

// Whether the shell's notification component lets the page show notifications.
export async function notificationsGranted() {
  if (!insideShell()) return false
  return invoke('notification:is_permission_granted')
}
