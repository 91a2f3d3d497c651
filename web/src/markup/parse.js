import { collectLinks } from './links.js'

// Exactly two or exactly three backticks, not touching another backtick, with
// the shortest content up to the same run.
const FENCE = /(?<!`)(`{2,3})(?!`)([\s\S]*?)(?<!`)\1(?!`)/g
const LANGUAGE_LINE = /^[ \t]*(php|js|javascript|json|go|python|html|css)[ \t]*\r?\n/i
const LEADING_BREAK = /^\r?\n/
const TRAILING_BREAK = /\r?\n$/
const NEXT_WHITESPACE = /\s/g
// Where the inline step has something to do: a protected URL, a backtick or a marker.
const SPECIAL = /https?:\/\/|`|\*\*|~~|__|\/\//g

// Every rule needs one of these characters (a marker, a fence, a line break or heading,
// a link, address, mention or tag): a body without any is one plain piece.
const INERT = /^[^`*~_/\n#@.]*$/
const NO_STYLES = Object.freeze([])

const MARKERS = [
  { marker: '**', style: 'strong' },
  { marker: '~~', style: 'del' },
  { marker: '__', style: 'u' },
  { marker: '//', style: 'em' },
  { marker: '`', style: 'code' },
]

function fencedPiece(fence, content) {
  if (fence.length === 2) {
    return { type: 'secret', text: content.replace(LEADING_BREAK, '').replace(TRAILING_BREAK, '') }
  }
  const language = LANGUAGE_LINE.exec(content)
  const code = language ? content.slice(language[0].length) : content.replace(LEADING_BREAK, '')
  const piece = { type: 'code-block', text: code.replace(TRAILING_BREAK, '') }
  if (language) piece.language = language[1].toLowerCase()
  return piece
}

function skipUrl(text, at) {
  NEXT_WHITESPACE.lastIndex = at
  return NEXT_WHITESPACE.exec(text) ? NEXT_WHITESPACE.lastIndex - 1 : text.length
}

function markerAt(text, at, styles) {
  return MARKERS.find(({ marker, style }) => text.startsWith(marker, at) && !styles.includes(style))
}

// Styles over one line, outermost first; a style never opens inside itself.
function parseInline(text, styles, pieces) {
  let plainFrom = 0
  let at = 0
  for (;;) {
    SPECIAL.lastIndex = at
    const special = SPECIAL.exec(text)
    if (!special) break
    at = special.index
    if (special[0].startsWith('http')) {
      at = skipUrl(text, at)
      continue
    }
    if (special[0] === '`' && text[at + 1] === '`') {
      while (text[at] === '`') at += 1
      continue
    }
    const found = markerAt(text, at, styles)
    const close = found ? text.indexOf(found.marker, at + found.marker.length) : -1
    if (close <= at + (found?.marker.length ?? 0)) {
      at += 1
      continue
    }
    collectLinks(text.slice(plainFrom, at), styles, pieces)
    const inner = text.slice(at + found.marker.length, close)
    if (found.style === 'code') pieces.push({ text: inner, styles: [...styles, 'code'] })
    else parseInline(inner, [...styles, found.style], pieces)
    at = close + found.marker.length
    plainFrom = at
  }
  collectLinks(text.slice(plainFrom), styles, pieces)
}

function parseLines(stretch, pieces) {
  stretch.split('\n').forEach((line, index) => {
    if (index > 0) pieces.push({ text: '\n' })
    if (line.startsWith('## ') && /\S/.test(line.slice(3)))
      parseInline(line.slice(3), ['heading'], pieces)
    else parseInline(line, [], pieces)
  })
}

// A message body as a flat list of pieces, in body order. Never throws.
export function parseMessageMarkup(body) {
  const text = typeof body === 'string' ? body : ''
  const pieces = []
  if (!text) return pieces
  if (INERT.test(text)) {
    pieces.push({ text, styles: NO_STYLES })
    return pieces
  }
  let from = 0
  for (const match of text.matchAll(FENCE)) {
    parseLines(text.slice(from, match.index), pieces)
    pieces.push(fencedPiece(match[1], match[2]))
    from = match.index + match[0].length
  }
  parseLines(text.slice(from), pieces)
  return pieces
}
