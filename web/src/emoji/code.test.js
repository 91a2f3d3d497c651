import { describe, expect, it } from 'vitest'
import { emojiCode, spriteCell, spriteGrid, spriteSetOf, spriteSheetUrl } from './index.js'

describe('emoji rules', () => {
  it.each([
    ['♥️', '2665'],
    ['👍', '1f44d'],
    ['©', 'a9'],
    ['❤️‍🔥', '2764_200d_1f525'],
    ['#️⃣', '23_20e3'],
    ['👁️‍🗨️', '1f441_200d_1f5e8'],
  ])('code of %s is %s', (glyph, code) => {
    expect(emojiCode(glyph)).toBe(code)
  })

  it.each([
    ['noto_animated', 'noto'],
    ['noto', 'noto'],
    ['fluent', 'fluent'],
    ['system', 'system'],
  ])('set %s draws from the %s sheets', (key, spriteSet) => {
    expect(spriteSetOf(key)).toBe(spriteSet)
  })

  it('names sprite sheets by sprite set and category', () => {
    expect(spriteSheetUrl('fluent', 'foods')).toBe('/assets/emoji-sprites/fluent-foods.webp')
  })

  it.each([
    [529, 23, 23],
    [152, 13, 12],
    [133, 12, 12],
    [85, 10, 9],
    [218, 15, 15],
    [261, 17, 16],
    [223, 15, 15],
  ])('%i emoji lie on %i × %i cells', (count, cols, rows) => {
    const grid = spriteGrid(count)
    expect(grid).toEqual({ cols, rows })
    expect(spriteCell(count - 1, grid)).toMatchObject({
      column: (count - 1) % cols,
      row: rows - 1,
    })
  })

  it('fills cells row by row', () => {
    const grid = spriteGrid(529)
    expect(spriteCell(22, grid)).toEqual({ column: 22, row: 0, cols: 23, rows: 23 })
    expect(spriteCell(23, grid)).toEqual({ column: 0, row: 1, cols: 23, rows: 23 })
  })
})
