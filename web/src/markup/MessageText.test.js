// @vitest-environment happy-dom
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import MessageText from './MessageText.vue'
import { loadHighlighter } from './codeHighlight.js'
import { loadEmojiCatalogue } from '../emoji/catalogue.js'
import { emojiPreferences } from '../emoji/preferences.js'

const BRIDGE_KEY = '__QUILLET_BRIDGE__'
const lines = (n) => Array.from({ length: n }, (_, i) => `line ${i + 1}`).join('\n')
const codeBody = (n, language = '') => `\`\`\`${language}\n${lines(n)}\n\`\`\``

let mounted = []
function render(props, options = {}) {
  const wrapper = mount(MessageText, { props, attachTo: document.body, ...options })
  mounted.push(wrapper)
  return wrapper
}

// The catalogue and the highlighter are real chunks; load them once up front
// so each test only waits for its own promises.
beforeAll(async () => {
  await loadEmojiCatalogue()
  await loadHighlighter('javascript')
})

afterEach(() => {
  for (const wrapper of mounted) wrapper.unmount()
  mounted = []
  delete globalThis[BRIDGE_KEY]
  emojiPreferences.large = true
  document.body.innerHTML = ''
  vi.useRealTimers()
  vi.restoreAllMocks()
})

function toastText() {
  return [...document.querySelectorAll('.el-message')].map((el) => el.textContent.trim())
}

describe('text and styles', () => {
  it('renders pieces as text, never as markup', async () => {
    const wrapper = render({ body: '<img src=x onerror="alert(1)"> **b** ``s``' })
    await flushPromises()
    expect(wrapper.find('img').exists()).toBe(false)
    expect(wrapper.text()).toContain('<img src=x onerror="alert(1)">')
    expect(wrapper.find('span.strong').text()).toBe('b')
  })

  it('shows a missing or non-text body as empty once the catalogue is there', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    for (const body of [null, 42]) {
      const wrapper = render({ body })
      await flushPromises()
      expect(wrapper.text()).toBe('')
    }
  })

  it('sets style classes outermost first, none in preview mode', async () => {
    const body = '## Head **~~x~~** `c`'
    const full = render({ body })
    expect(full.findAll('span').map((s) => s.classes())).toEqual([
      ['heading'],
      ['heading', 'strong', 'del'],
      ['heading'],
      ['heading', 'code'],
    ])
    const preview = render({ body, preview: true })
    expect(preview.classes()).toContain('message-text--preview')
    expect(preview.findAll('span').every((s) => s.classes().length === 0)).toBe(true)
    expect(preview.text()).toBe('Head x c')
  })

  it('hides hidden text until it is clicked, and for good in preview mode', async () => {
    const wrapper = render({ body: 'a ``tajna`` b' })
    const box = wrapper.get('button.secret-block')
    expect(box.attributes('aria-label')).toBe('Показать скрытый текст')
    expect(box.text()).toBe('Скрытый текст')
    expect(wrapper.text()).not.toContain('tajna')
    await box.trigger('click')
    expect(wrapper.find('button.secret-block').exists()).toBe(false)
    expect(wrapper.text()).toBe('a tajna b')

    const preview = render({ body: 'a ``tajna`` b', preview: true })
    expect(preview.find('button').exists()).toBe(false)
    expect(preview.text()).toBe('a Скрытый текст b')
  })
})

describe('links', () => {
  function withParentListener(body) {
    const parent = document.createElement('div')
    const parentClick = vi.fn()
    parent.addEventListener('click', parentClick)
    document.body.append(parent)
    const wrapper = render({ body }, { attachTo: parent })
    return { wrapper, parentClick }
  }

  it('emits navigate for tags, users and conversations without leaving the page', async () => {
    const { wrapper, parentClick } = withParentListener(
      '#Новости >anna@example.com @Group_Team1 @botmaster',
    )
    const links = wrapper.findAll('a')
    expect(links.map((a) => a.attributes('href'))).toEqual(['#', '#', '#', '#'])
    for (const link of links) await link.trigger('click')
    expect(wrapper.emitted('navigate')).toEqual([
      ['tag', 'новости'],
      ['user', 'anna@example.com'],
      ['conversation', 'group_team1'],
      ['user', '@botmaster'],
    ])
    expect(parentClick).not.toHaveBeenCalled()
    expect(location.hash).toBe('')
  })

  it('opens external links in a new tab outside the desktop shell', async () => {
    const { wrapper, parentClick } = withParentListener('see Example.test/a and x@y.org')
    const [web, mail] = wrapper.findAll('a')
    expect(web.attributes()).toMatchObject({
      href: 'https://example.test/a',
      target: '_blank',
      rel: 'noopener noreferrer',
    })
    expect(web.text()).toBe('Example.test/a')
    expect(mail.attributes('href')).toBe('mailto:x@y.org')

    // Seen after the view's own handler; then held back so the test opens no tab.
    let preventedByView
    web.element.addEventListener('click', (event) => {
      preventedByView = event.defaultPrevented
      event.preventDefault()
    })
    web.element.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }))
    expect(preventedByView).toBe(false)
    expect(parentClick).not.toHaveBeenCalled()
  })

  it('hands external links to the opener inside the desktop shell', async () => {
    const calls = []
    let fail = false
    globalThis[BRIDGE_KEY] = {
      invoke: (command, args) => {
        calls.push([command, args])
        return fail ? Promise.reject('no handler') : Promise.resolve(null)
      },
    }
    const wrapper = render({ body: 'https://example.test/x' })
    const click = new MouseEvent('click', { bubbles: true, cancelable: true })
    wrapper.get('a').element.dispatchEvent(click)
    expect(click.defaultPrevented).toBe(true)
    expect(calls).toEqual([['opener:open_url', { url: 'https://example.test/x' }]])
    await flushPromises()
    expect(toastText()).toEqual([])

    fail = true
    wrapper
      .get('a')
      .element.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }))
    await flushPromises()
    expect(toastText()).toContain('Не удалось открыть ссылку')
  })
})

describe('emoji', () => {
  it('draws catalogue emoji in text only, as pictures', async () => {
    const wrapper = render({ body: 'hi 😀 **⭐** `😀` https://a.com/😀 ``😀``' })
    await flushPromises()
    const emoji = wrapper.findAll('.message-emoji')
    expect(emoji.map((e) => e.find('img').attributes('alt'))).toEqual(['😀', '⭐'])
    expect(emoji[1].element.parentElement.classList.contains('strong')).toBe(true)
    expect(wrapper.get('span.code').text()).toBe('😀')
  })

  it.each([
    ['one emoji with spaces', '  😀 ', {}, true],
    ['preference off', '😀', { large: false }, false],
    ['preview mode', '😀', { preview: true }, false],
    ['two emoji', '😀😀', {}, false],
    ['emoji and a letter', '😀a', {}, false],
    ['a glyph outside the catalogue', '🯅', {}, false],
  ])('single large emoji: %s', async (_name, body, { large = true, preview = false }, enlarged) => {
    emojiPreferences.large = large
    const wrapper = render({ body, preview })
    await flushPromises()
    expect(wrapper.classes('message-text--single-emoji')).toBe(enlarged)
  })
})

describe('code blocks', () => {
  const shownCode = (wrapper) => wrapper.get('pre code').text()

  it('folds a block of more than 8 lines and copies all of it', async () => {
    const eight = render({ body: codeBody(8) })
    expect(eight.find('.fold-code').exists()).toBe(false)
    expect(shownCode(eight)).toBe(lines(8))

    const wrapper = render({ body: codeBody(9) })
    const fold = wrapper.get('.fold-code')
    expect(fold.text()).toBe('Развернуть')
    expect(fold.attributes('aria-expanded')).toBe('false')
    expect(shownCode(wrapper)).toBe(lines(8))

    const writeText = vi.spyOn(navigator.clipboard, 'writeText')
    await wrapper.get('.copy-code').trigger('click')
    await flushPromises()
    expect(writeText).toHaveBeenCalledWith(lines(9))
    expect(await navigator.clipboard.readText()).toBe(lines(9))

    await fold.trigger('click')
    expect(shownCode(wrapper)).toBe(lines(9))
    expect(fold.text()).toBe('Свернуть')
    expect(fold.attributes('aria-expanded')).toBe('true')
  })

  it('shows the copied state for 2 s', async () => {
    vi.useFakeTimers()
    const wrapper = render({ body: codeBody(2) })
    const copy = wrapper.get('.copy-code')
    expect(copy.attributes('title')).toBe('Копировать код')
    await copy.trigger('click')
    await flushPromises()
    expect(copy.attributes('title')).toBe('Скопировано')
    expect(copy.attributes('aria-label')).toBe('Скопировано')
    vi.advanceTimersByTime(1999)
    await flushPromises()
    expect(copy.attributes('title')).toBe('Скопировано')
    vi.advanceTimersByTime(1)
    await flushPromises()
    expect(copy.attributes('title')).toBe('Копировать код')
  })

  it('tells when the clipboard refuses', async () => {
    vi.spyOn(navigator.clipboard, 'writeText').mockRejectedValue(new Error('denied'))
    const wrapper = render({ body: codeBody(2) })
    await wrapper.get('.copy-code').trigger('click')
    await flushPromises()
    expect(toastText()).toContain('Не удалось скопировать код')
    expect(wrapper.get('.copy-code').attributes('title')).toBe('Копировать код')
  })

  it('drops a clipboard answer that comes after the body changed', async () => {
    let answer
    vi.spyOn(navigator.clipboard, 'writeText').mockReturnValue(new Promise((r) => (answer = r)))
    const wrapper = render({ body: codeBody(2) })
    await wrapper.get('.copy-code').trigger('click')
    await wrapper.setProps({ body: codeBody(3) })
    answer()
    await flushPromises()
    expect(wrapper.get('.copy-code').attributes('title')).toBe('Копировать код')
  })

  it('folds, covers and forgets the copy again when the body changes', async () => {
    const wrapper = render({ body: `${codeBody(9)}\n\`\`s\`\`` })
    await wrapper.get('.fold-code').trigger('click')
    await wrapper.get('.secret-block').trigger('click')
    await wrapper.get('.copy-code').trigger('click')
    await flushPromises()
    expect(wrapper.get('.copy-code').attributes('title')).toBe('Скопировано')

    await wrapper.setProps({ body: `${codeBody(10)}\n\`\`s\`\`` })
    expect(wrapper.get('.fold-code').text()).toBe('Развернуть')
    expect(wrapper.find('.secret-block').exists()).toBe(true)
    expect(wrapper.get('.copy-code').attributes('title')).toBe('Копировать код')
  })

  it('shows code flat in preview mode', () => {
    const wrapper = render({ body: codeBody(9, 'js'), preview: true })
    expect(wrapper.find('.code-block').exists()).toBe(false)
    expect(wrapper.text()).toBe(lines(9))
  })
})

describe('highlighting', () => {
  const code = (wrapper) => wrapper.get('pre code').element

  it('highlights a js block with the JavaScript grammar', async () => {
    const wrapper = render({ body: '```js\nconst a = "<b>x</b>"\n```' })
    expect(code(wrapper).textContent).toBe('const a = "<b>x</b>"')
    await vi.waitFor(() => expect(code(wrapper).className).toBe('language-js hljs'))
    expect(code(wrapper).querySelector('.hljs-keyword').textContent).toBe('const')
    expect(code(wrapper).querySelector('.hljs-string').textContent).toBe('"<b>x</b>"')
    expect(code(wrapper).querySelector('b')).toBeNull()
    expect(code(wrapper).textContent).toBe('const a = "<b>x</b>"')
  })

  it.each([
    ['no language', '```\nconst a = 1\n```'],
    ['a language outside the seven', '```ruby\nputs 1\n```'],
  ])('leaves %s plain', async (_name, body) => {
    const wrapper = render({ body })
    await flushPromises()
    await loadHighlighter('javascript')
    await flushPromises()
    expect(code(wrapper).className).toBe('')
    expect(code(wrapper).children.length).toBe(0)
  })

  it('drops a highlight that arrives after a newer value', async () => {
    const wrapper = render({ body: '```python\nprint(1)\n```' })
    await wrapper.setProps({ body: '```\nplain now\n```' })
    // Wait for everything the first value's highlighting waits for.
    await loadHighlighter('python')
    await flushPromises()
    await vi.waitFor(async () => {
      await flushPromises()
      expect(code(wrapper).textContent).toBe('plain now')
    })
    expect(code(wrapper).className).toBe('')
    expect(code(wrapper).querySelector('span')).toBeNull()
  })

  it('keeps the highlighted lines while an unfolded block is highlighted again', async () => {
    const wrapper = render({ body: codeBody(9, 'python') })
    await vi.waitFor(() => expect(code(wrapper).className).toBe('language-python hljs'))
    await wrapper.get('.fold-code').trigger('click')
    expect(code(wrapper).className).toBe('language-python hljs')
    await vi.waitFor(() => expect(code(wrapper).textContent).toBe(lines(9)))
    expect(code(wrapper).className).toBe('language-python hljs')
  })
})
