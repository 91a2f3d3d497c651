// Justified rows for a gallery of pictures, given their aspect ratios
// (width ÷ height). Boxes are fractions of the gallery's width and height.
const TARGET_ROW_HEIGHT = 0.55
const SINGLE_ROW_PENALTY = 0.025

function rowCost(ratio, single, many) {
  return (1 / ratio - TARGET_ROW_HEIGHT) ** 2 + (single && many ? SINGLE_ROW_PENALTY : 0)
}

// A tall picture beside two wide ones stacked on the right.
function tallBesideWide([p, second, third]) {
  const g = 1 / (1 / second + 1 / third)
  const total = p + g
  return {
    aspect: total,
    tiles: [
      { x: 0, y: 0, width: p / total, height: 1 },
      { x: p / total, y: 0, width: g / total, height: g / second },
      { x: p / total, y: g / second, width: g / total, height: g / third },
    ],
  }
}

// The cheapest cut into consecutive rows of one to three pictures; on equal
// cost the shorter row is kept.
function cutRows(ratios) {
  const n = ratios.length
  const best = new Array(n + 1)
  best[n] = { cost: 0, rows: [] }
  for (let k = n - 1; k >= 0; k--) {
    let chosen = null
    for (let length = 1; length <= 3 && k + length <= n; length++) {
      const ratio = ratios.slice(k, k + length).reduce((sum, value) => sum + value, 0)
      const cost = rowCost(ratio, length === 1, n > 1) + best[k + length].cost
      if (!chosen || cost < chosen.cost) {
        chosen = { cost, rows: [{ start: k, length, ratio }, ...best[k + length].rows] }
      }
    }
    best[k] = chosen
  }
  return best[0]
}

export function galleryLayout(ratios) {
  if (ratios.length === 0) return { aspect: 1, tiles: [] }
  if (ratios.length === 3 && ratios[0] < 0.9 && ratios[1] > 1.1 && ratios[2] > 1.1) {
    return tallBesideWide(ratios)
  }
  const { rows } = cutRows(ratios)
  const depth = rows.reduce((sum, row) => sum + 1 / row.ratio, 0)
  const tiles = []
  let y = 0
  for (const row of rows) {
    const height = 1 / row.ratio / depth
    let x = 0
    for (let i = row.start; i < row.start + row.length; i++) {
      const width = ratios[i] / row.ratio
      tiles.push({ x, y, width, height })
      x += width
    }
    y += height
  }
  return { aspect: 1 / depth, tiles }
}

// A tile's CSS box with a 1 px gap between neighbours.
export function tileStyle({ x, y, width, height }) {
  const edge = (fraction) => (fraction === 0 ? '0' : `calc(${fraction * 100}% + 0.5px)`)
  return {
    left: edge(x),
    top: edge(y),
    width: `calc(${width * 100}% - 1px)`,
    height: `calc(${height * 100}% - 1px)`,
  }
}
