// The code highlighter, a chunk of its own: the highlight.js core here, and
// each grammar a further chunk fetched the first time a block needs it.
import hljs from 'highlight.js/lib/core'

const GRAMMARS = {
  php: () => import('highlight.js/lib/languages/php'),
  javascript: () => import('highlight.js/lib/languages/javascript'),
  json: () => import('highlight.js/lib/languages/json'),
  go: () => import('highlight.js/lib/languages/go'),
  python: () => import('highlight.js/lib/languages/python'),
  html: () => import('highlight.js/lib/languages/xml'),
  css: () => import('highlight.js/lib/languages/css'),
}

// The page's one highlighter with the grammar of `language` registered, or
// null for a language it does not highlight.
export async function loadHighlighter(language) {
  const name = language === 'js' ? 'javascript' : language
  if (!Object.hasOwn(GRAMMARS, name)) return null
  const grammar = (await GRAMMARS[name]()).default
  if (!hljs.getLanguage(name)) hljs.registerLanguage(name, grammar)
  return hljs
}
