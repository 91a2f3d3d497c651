// Highlights the code element of a code block. Code shows as plain text at
// once; the highlighted form replaces it when the highlighter and grammar have
// loaded, unless the element got a newer value meanwhile.

// The latest value per element; removed elements are not held.
const latestValue = new WeakMap()
const CLASS_NAMES = /^[\w-]+( [\w-]+)*$/

function showPlain(element, text) {
  element.textContent = text
  element.className = ''
}

// Rebuilds the highlighter's markup from its parse in an inert document, keeping
// only text and the highlighter's class-named spans, so nothing else the markup
// might hold reaches the page.
function copyTokens(source, target) {
  for (const node of source.childNodes) {
    if (node.nodeType === Node.TEXT_NODE) {
      target.append(node.data)
    } else if (node.nodeType === Node.ELEMENT_NODE && node.localName === 'span') {
      const span = document.createElement('span')
      if (CLASS_NAMES.test(node.className)) span.className = node.className
      copyTokens(node, span)
      target.append(span)
    } else {
      target.append(node.textContent)
    }
  }
  return target
}

function highlighted(highlighter, text, language) {
  const { value } = highlighter.highlight(text, { language, ignoreIllegals: true })
  const parsed = new DOMParser().parseFromString(`<code>${value}</code>`, 'text/html')
  return copyTokens(parsed.body.firstChild, document.createElement('code'))
}

async function apply(element, value, previous) {
  const { text = '', language } = value ?? {}
  if (previous && previous.text === text && previous.language === language) return
  const mine = { text, language }
  latestValue.set(element, mine)
  if (!language) return showPlain(element, text)
  if (!previous || previous.language !== language || !text.startsWith(previous.text)) {
    showPlain(element, text)
  }
  try {
    const { loadHighlighter } = await import('./codeHighlight.js')
    const highlighter = await loadHighlighter(language)
    if (latestValue.get(element) !== mine) return
    if (!highlighter) return showPlain(element, text)
    const fresh = highlighted(highlighter, text, language)
    element.replaceChildren(...fresh.childNodes)
    element.className = `language-${language} hljs`
  } catch {
    if (latestValue.get(element) === mine) showPlain(element, text)
  }
}

// v-highlight="{ text, language }" on a code element.
export const vHighlight = {
  mounted: (element, binding) => apply(element, binding.value, undefined),
  updated: (element, binding) => apply(element, binding.value, binding.oldValue),
  unmounted: (element) => latestValue.delete(element),
}
