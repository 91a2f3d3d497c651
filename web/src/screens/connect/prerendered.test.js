// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from 'vitest'
import { preparePrerendered, takeOverPrerendered } from './prerendered.js'

const builtScreen =
  '<main data-prerendered><form><div class="connect-endpoint"><input></div>' +
  '<button type="button" class="full-button">Подключиться</button></form></main>'

function storage(items) {
  return { getItem: (key) => (key in items ? items[key] : null) }
}

const location = { hostname: 'chat.example' }
const saved = JSON.stringify([{ endpoint: 'ws://a.example/ws', email: 'a@a.example', name: '' }])

afterEach(() => {
  document.body.innerHTML = ''
  document.documentElement.removeAttribute('data-start-screen')
})

describe('before the first paint', () => {
  const cases = [
    ['nothing saved', storage({}), false, 'ws://chat.example:7474/ws'],
    ['a last address', storage({ 'zelta.endpoint': 'ws://b/ws' }), false, 'ws://b/ws'],
    ['a saved login', storage({ 'zelta.profiles': saved }), true, 'ws://chat.example:7474/ws'],
    ['a broken list', storage({ 'zelta.profiles': '{' }), false, 'ws://chat.example:7474/ws'],
    [
      'an old client’s last login',
      storage({ 'zelta.endpoint': 'ws://c/ws', 'zelta.email': 'c@c.example' }),
      true,
      'ws://c/ws',
    ],
    [
      'storage refused',
      {
        getItem() {
          throw new Error('denied')
        },
      },
      false,
      'ws://chat.example:7474/ws',
    ],
  ]
  it.each(cases)('%s', async (_, localStorage, hidden, endpoint) => {
    preparePrerendered(document, { localStorage, location, MutationObserver })
    // The parser adds the screen after the script in the head has run.
    document.body.innerHTML = builtScreen
    await Promise.resolve()
    expect(document.documentElement.hasAttribute('data-start-screen')).toBe(hidden)
    expect(document.querySelector('input').value).toBe(endpoint)
  })
})

describe('at the mount', () => {
  it('carries the typed address over and repeats a press of the button', async () => {
    preparePrerendered(document, { localStorage: storage({}), location, MutationObserver })
    document.body.innerHTML = `<div id="app">${builtScreen}</div>`
    await Promise.resolve()
    const input = document.querySelector('input')
    input.value = 'ws://typed/ws'
    document.querySelector('button').click()
    const carryOver = await takeOverPrerendered(document.getElementById('app'))

    // What the mount puts in place: the same field, with the store's address.
    document.getElementById('app').innerHTML =
      '<div class="connect-endpoint"><input value="ws://store/ws"></div>' +
      '<button class="full-button">Подключиться</button>'
    const typed = []
    let pressed = 0
    document.querySelector('input').addEventListener('input', (e) => typed.push(e.target.value))
    document.querySelector('button').addEventListener('click', () => (pressed += 1))
    carryOver()
    expect(typed).toEqual(['ws://typed/ws'])
    expect(pressed).toBe(1)
  })

  it('leaves an untouched field to the store', async () => {
    preparePrerendered(document, { localStorage: storage({}), location, MutationObserver })
    document.body.innerHTML = `<div id="app">${builtScreen}</div>`
    await Promise.resolve()
    const carryOver = await takeOverPrerendered(document.getElementById('app'))
    document.getElementById('app').innerHTML =
      '<div class="connect-endpoint"><input value="ws://store/ws"></div>'
    const typed = []
    document.querySelector('input').addEventListener('input', (e) => typed.push(e.target.value))
    carryOver()
    expect(typed).toEqual([])
    expect(document.querySelector('input').value).toBe('ws://store/ws')
  })
})
