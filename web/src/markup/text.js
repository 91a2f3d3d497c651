import { parseMessageMarkup } from './parse.js'

export const HIDDEN_TEXT_LABEL = 'Скрытый текст'
const MAX_PREVIEW_LINK = 2048
const WEB_ADDRESS = /^https?:\/\//i
// The client's own invitation and profile links never get a preview card.
const OWN_LINK_PARAMETERS = ['join', 'user']

// The body as plain text, for notifications and previews.
export function plainText(body) {
  return parseMessageMarkup(body ?? '')
    .map((piece) => (piece.type === 'secret' ? HIDDEN_TEXT_LABEL : piece.text))
    .join('')
}

function mayPreview(piece, ownOrigin) {
  if (piece.type !== 'external') return false
  const { text } = piece
  if (!WEB_ADDRESS.test(text) || text.length > MAX_PREVIEW_LINK || text.includes('`')) return false
  let url
  try {
    url = new URL(piece.value)
  } catch {
    return false
  }
  if (url.username || url.password || url.port) return false
  return !(url.origin === ownOrigin && OWN_LINK_PARAMETERS.some((key) => url.searchParams.has(key)))
}

// The first link of a draft that may get a preview card, or ''.
export function firstPreviewLink(draft, ownOrigin = globalThis.location?.origin) {
  const piece = parseMessageMarkup(draft ?? '').find((p) => mayPreview(p, ownOrigin))
  return piece ? piece.text : ''
}

// Wraps the selection in `marker`, or unwraps it when it already is wrapped.
export function toggleMarker(text, start, end, marker) {
  if (start === end) return { text, start, end }
  const selected = text.slice(start, end)
  const before = text.slice(0, start)
  const after = text.slice(end)
  const wrapped =
    selected.length >= marker.length * 2 && selected.startsWith(marker) && selected.endsWith(marker)
  const replacement = wrapped
    ? selected.slice(marker.length, selected.length - marker.length)
    : marker + selected + marker
  return { text: before + replacement + after, start, end: start + replacement.length }
}
