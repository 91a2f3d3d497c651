// Pure rules shared by the page and the asset build step.

export const categoryIds = ['people', 'nature', 'foods', 'activity', 'places', 'objects', 'symbols']

const VARIATION_SELECTOR = 0xfe0f

// Lower-case hexadecimal code points without U+FE0F, joined by "_": the name of the Noto pictures.
export function emojiCode(glyph) {
  const points = []
  for (const char of glyph) {
    const point = char.codePointAt(0)
    if (point !== VARIATION_SELECTOR) points.push(point.toString(16))
  }
  return points.join('_')
}

export function spriteSetOf(key) {
  return key.startsWith('noto') ? 'noto' : key
}

export function spriteSheetUrl(spriteSet, categoryId) {
  return `/assets/emoji-sprites/${spriteSet}-${categoryId}.webp`
}

export function notoPictureUrl(code, animated) {
  return `/assets/noto/${code}${animated ? '-a' : ''}.webp`
}

// Near-square grid of 60-pixel cells, filled row by row in display order.
export function spriteGrid(count) {
  const cols = Math.ceil(Math.sqrt(count))
  return { cols, rows: Math.ceil(count / cols) }
}

export function spriteCell(index, grid) {
  return { column: index % grid.cols, row: Math.floor(index / grid.cols), ...grid }
}
