// The reactions offered in the message menu: the first seven are the quick ones.
export const REACTIONS = [
  '🤣',
  '😍',
  '👍',
  '😱',
  '💩',
  '🤡',
  '🤬',
  '😭',
  '💯',
  '🎉',
  '🔥',
  '✅',
  '🤟',
  '👌',
  '🤮',
  '♥️',
  '🗿',
  '😈',
  '😇',
  '😁',
  '💀',
  '🤝',
  '👎',
  '🙄',
  '🤔',
  '💃',
  '🥳',
  '😴',
  '🍷',
  '🥱',
]
export const QUICK_REACTIONS = REACTIONS.slice(0, 7)

export function glyphMap(catalogue) {
  const map = new Map()
  for (const record of catalogue?.emojis ?? []) if (record?.glyph) map.set(record.glyph, record)
  return map
}

// The record EmojiImage takes; a glyph outside the catalogue draws by its code.
export function emojiRecord(map, glyph) {
  return map.get(glyph) ?? { glyph, name: glyph, image: '' }
}
