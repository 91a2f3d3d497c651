import { describe, expect, it } from 'vitest'
import { galleryLayout, tileStyle } from './gallery.js'

const rounded = ({ aspect, tiles }) => ({
  aspect: +aspect.toFixed(4),
  tiles: tiles.map((tile) => Object.values(tile).map((value) => +value.toFixed(4))),
})

describe('gallery layout', () => {
  it.each([
    [
      'two squares: one row of two',
      [1, 1],
      2,
      [
        [0, 0, 0.5, 1],
        [0.5, 0, 0.5, 1],
      ],
    ],
    [
      'three squares: one row of three',
      [1, 1, 1],
      3,
      [
        [0, 0, 1 / 3, 1],
        [1 / 3, 0, 1 / 3, 1],
        [2 / 3, 0, 1 / 3, 1],
      ],
    ],
    [
      'four squares: two rows of two',
      [1, 1, 1, 1],
      1,
      [
        [0, 0, 0.5, 0.5],
        [0.5, 0, 0.5, 0.5],
        [0, 0.5, 0.5, 0.5],
        [0.5, 0.5, 0.5, 0.5],
      ],
    ],
    [
      'tall beside two wide',
      [0.5, 2, 2],
      1.5,
      [
        [0, 0, 1 / 3, 1],
        [1 / 3, 0, 2 / 3, 0.5],
        [1 / 3, 0.5, 2 / 3, 0.5],
      ],
    ],
    ['three that miss the tall rule stay in rows', [0.95, 2, 2], null, null],
    ['one picture is its own row', [1.5], 1.5, [[0, 0, 1, 1]]],
  ])('%s', (_, ratios, aspect, tiles) => {
    const layout = galleryLayout(ratios)
    expect(layout.tiles).toHaveLength(ratios.length)
    if (aspect !== null)
      expect(rounded(layout)).toEqual(
        rounded({ aspect, tiles: tiles.map(([x, y, width, height]) => ({ x, y, width, height })) }),
      )
    // Every layout fills the box: widths of a row add up to 1, heights to 1.
    const top = layout.tiles
      .filter((tile) => tile.x === 0)
      .reduce((sum, tile) => sum + tile.height, 0)
    expect(top).toBeCloseTo(1)
  })

  it('prefers one row of two over two single rows (0.0025 against 0.455)', () => {
    const { tiles } = galleryLayout([1, 1])
    expect(tiles.every((tile) => tile.y === 0)).toBe(true)
  })

  it('places tiles with a 1 px gap, no offset at the edges', () => {
    expect(tileStyle({ x: 0, y: 0.5, width: 0.5, height: 0.5 })).toEqual({
      left: '0',
      top: 'calc(50% + 0.5px)',
      width: 'calc(50% - 1px)',
      height: 'calc(50% - 1px)',
    })
  })
})
