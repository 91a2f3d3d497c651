// What MessageText draws: the parsed body with blocks numbered and emoji of
// the catalogue picked out of plain and styled text.

const lookups = new WeakMap()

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
  const clusters = graphemes(body.trim())
  return clusters.length === 1 && lookup.has(clusters[0])
}
