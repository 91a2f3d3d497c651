// What MessageText draws: the parsed body with blocks numbered and emoji of
// the catalogue picked out of plain and styled text.
import { shallowRef } from 'vue'
import { loadEmojiCatalogue } from '../emoji/catalogue.js'
import { parseMessageMarkup } from './parse.js'

const lookups = new WeakMap()
// Every glyph of the catalogue holds one of these; text without any needs no
// splitting into graphemes, which is the slow part for long messages.
const EMOJI_HINT = /\p{Extended_Pictographic}|\p{Regional_Indicator}|\p{Emoji_Modifier}|\u20e3/u

// Glyph → EmojiRecord, built once per catalogue.
export function emojiLookup(catalogue) {
  if (!lookups.has(catalogue)) {
    lookups.set(catalogue, new Map(catalogue.emojis.map((record) => [record.glyph, record])))
  }
  return lookups.get(catalogue)
}

// One segmenter for the page: making one costs far more than segmenting a preview.
let segmenter = null

export function graphemes(text) {
  if (typeof Intl?.Segmenter !== 'function') return [...text]
  segmenter ??= new Intl.Segmenter()
  return Array.from(segmenter.segment(text), (part) => part.segment)
}

function splitEmoji(piece, lookup, items) {
  const styles = piece.styles ?? []
  if (!EMOJI_HINT.test(piece.text)) {
    if (piece.text) items.push({ text: piece.text, styles })
    return
  }
  let run = ''
  for (const cluster of graphemes(piece.text)) {
    const record = lookup.get(cluster)
    if (!record) {
      run += cluster
      continue
    }
    if (run) items.push({ text: run, styles })
    run = ''
    items.push({ emoji: record, text: cluster, styles })
  }
  if (run) items.push({ text: run, styles })
}

export function messageItems(pieces, lookup) {
  const items = []
  pieces.forEach((piece, index) => {
    if (piece.type === 'code-block') items.push({ ...piece, index, lines: piece.text.split('\n') })
    else if (piece.type === 'secret') items.push({ ...piece, index })
    else if (piece.type || piece.styles?.includes('code') || lookup.size === 0) items.push(piece)
    else splitEmoji(piece, lookup, items)
  })
  return items
}

// Whether the body, spaces aside, is one emoji of the catalogue.
export function singleEmoji(body, lookup) {
  if (!EMOJI_HINT.test(body)) return false
  const clusters = graphemes(body.trim())
  return clusters.length === 1 && lookup.has(clusters[0])
}

// The catalogue's lookup shared by all message texts, loaded once; until it is
// there (or if it fails) emoji stay text, and a later request tries again.
export const sharedEmojiLookup = shallowRef(new Map())
let lookupRequested = false

export function requestEmojiLookup() {
  if (lookupRequested) return
  lookupRequested = true
  loadEmojiCatalogue().then(
    (catalogue) => (sharedEmojiLookup.value = emojiLookup(catalogue)),
    () => (lookupRequested = false),
  )
}

// Timelines show the same bodies again (paging, re-renders, quotes): parsed
// items are kept per body for the current lookup, the least recently used
// dropped first. Items are only read by the views.
const ITEMS_LIMIT = 2000
const itemsByBody = new Map()

export function bodyItems(body, lookup) {
  const known = itemsByBody.get(body)
  itemsByBody.delete(body)
  if (known?.lookup === lookup) {
    itemsByBody.set(body, known)
    return known.items
  }
  const items = messageItems(parseMessageMarkup(body), lookup)
  if (itemsByBody.size >= ITEMS_LIMIT) itemsByBody.delete(itemsByBody.keys().next().value)
  itemsByBody.set(body, { lookup, items })
  return items
}

// The text of items that are one run of unstyled text, else null.
export function plainItemsText(items) {
  const [first, ...rest] = items
  return rest.length === 0 && first && !first.type && !first.emoji && !first.styles?.length
    ? first.text
    : null
}

// A body with nothing to draw but its text, else null: views with many texts
// show it as a plain ".message-text" element instead of a MessageText.
export function plainBodyText(body) {
  requestEmojiLookup()
  return plainItemsText(bodyItems(body, sharedEmojiLookup.value))
}

// The same for a one-line preview, where a text without emoji is drawn the same with or
// without the catalogue: only a text that may hold emoji waits for it (and asks for it).
const NO_EMOJI = new Map()
export function plainPreviewText(body) {
  if (EMOJI_HINT.test(body)) return plainBodyText(body)
  return plainItemsText(bodyItems(body, NO_EMOJI))
}
