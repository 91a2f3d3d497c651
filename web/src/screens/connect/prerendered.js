// The sign-in screen is built into the page (see scripts/prerender), so it paints
// before the client's script has loaded. Two halves:
// - `preparePrerendered` runs as a classic script in the page's head, before anything
//   paints: it hides the built-in screen when the app will open on another one, fills
//   in the address the mounted field will start with, and keeps the built-in form from
//   reloading the page;
// - `takeOverPrerendered` runs right before the mount, which replaces the built-in
//   screen: the page's stylesheets are applied first, and what the user did there (the
//   typed address, the focus and caret, a press of "Подключиться") carries over.

import { countStoredProfiles } from '../../connection/profiles.js'
import { defaultEndpoint, initialEndpoint } from '../../store/state.js'

// On the built-in screen's root element.
export const prerenderedMark = 'data-prerendered'
// On <html> while the built-in screen must stay hidden.
export const hiddenMark = 'data-start-screen'
// On the <style> with the built-in screen's rules, and on the page's stylesheets,
// which are for print only until the client applies them ("loaded" once they are).
export const criticalStyleMark = 'data-prerendered-style'
export const deferredStyleMark = 'data-deferred-style'
// On the built-in screen's root once its connect button was pressed.
const pressedMark = 'data-connect-pressed'

const fieldSelector = '.connect-endpoint input'
const connectSelector = 'button.full-button'
const inside = (selector) => `[${prerenderedMark}] ${selector}`

export function preparePrerendered(doc = document, page = globalThis) {
  let hidden = false
  let endpoint = defaultEndpoint(page.location)
  try {
    // The store opens on the signed-in layout while it restores a saved login.
    hidden = countStoredProfiles(page.localStorage) > 0
    endpoint = initialEndpoint(page.localStorage, page.location)
  } catch {
    // Storage refused: the app starts without saved logins too.
  }
  if (hidden) doc.documentElement.setAttribute(hiddenMark, 'hidden')

  // The field comes later in the document: fill it in as soon as the parser has
  // added it (observer callbacks run before the next paint). As its default value,
  // so that typing is told apart from it.
  const fill = () => {
    const input = doc.querySelector(inside(fieldSelector))
    if (!input) return false
    input.defaultValue = endpoint
    return true
  }
  if (!fill()) {
    const observer = new page.MutationObserver(() => fill() && observer.disconnect())
    observer.observe(doc, { childList: true, subtree: true })
    doc.addEventListener('DOMContentLoaded', () => observer.disconnect(), { once: true })
  }

  // Enter in the field or a click on the button: kept for the mounted screen.
  const press = (event) => {
    const screen = event.target.closest?.(`[${prerenderedMark}]`)
    if (!screen) return
    if (event.type === 'submit') event.preventDefault()
    else if (!event.target.closest(connectSelector)) return
    screen.setAttribute(pressedMark, '')
  }
  doc.addEventListener('submit', press, true)
  doc.addEventListener('click', press, true)

  // The stylesheets may load (or fail) long before the client runs: note it on them.
  const settled = (event) =>
    event.target.matches?.(`link[${deferredStyleMark}]`) &&
    event.target.setAttribute(deferredStyleMark, 'loaded')
  doc.addEventListener('load', settled, true)
  doc.addEventListener('error', settled, true)
}

// Applies the page's stylesheets, all at once, when each has loaded or failed.
async function applyStylesheets(doc) {
  const links = [...doc.querySelectorAll(`link[${deferredStyleMark}]`)]
  const settled = (link) =>
    link.getAttribute(deferredStyleMark) === 'loaded' || link.sheet
      ? undefined
      : new Promise((resolve) => {
          link.addEventListener('load', resolve, { once: true })
          link.addEventListener('error', resolve, { once: true })
        })
  await Promise.all(links.map(settled))
  for (const link of links) {
    link.removeAttribute(deferredStyleMark)
    link.removeAttribute('media')
  }
}

// Call right before mounting on `container`; call what it resolves to right after
// the mount (in the same task, so that nothing happens in between).
export async function takeOverPrerendered(container) {
  const doc = container.ownerDocument
  await applyStylesheets(doc)
  // The copied rules are the same as the stylesheets' ones: the cascade stays theirs.
  doc.querySelector(`style[${criticalStyleMark}]`)?.remove()
  doc.documentElement.removeAttribute(hiddenMark)
  const screen = container.querySelector(`[${prerenderedMark}]`)
  const input = screen?.querySelector(fieldSelector)
  if (!input) return () => {}
  const typed = input.value !== input.defaultValue ? input.value : null
  const focused = doc.activeElement === input
  const pressed = screen.hasAttribute(pressedMark)
  const { selectionStart, selectionEnd, selectionDirection } = input
  return () => {
    const field = container.querySelector(fieldSelector)
    if (!field) return
    if (typed !== null) field.value = typed
    if (focused) {
      field.focus()
      field.setSelectionRange(selectionStart, selectionEnd, selectionDirection ?? 'none')
    }
    // The kit's field takes the text over (and puts the caret back where it finds it).
    if (typed !== null) field.dispatchEvent(new Event('input', { bubbles: true }))
    if (pressed) container.querySelector(connectSelector)?.click()
  }
}
