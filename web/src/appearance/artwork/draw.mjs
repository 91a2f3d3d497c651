// Draws the page and app icons and the two chat wallpapers. Run with `node src/appearance/artwork/draw.mjs`
// from web/ after changing a drawing; the outputs are committed.
import { mkdir, writeFile } from 'node:fs/promises'
import { fileURLToPath } from 'node:url'
import sharp from 'sharp'
import { solidTick, splitTick, tickBox, wordMark } from '../../screens/widgets/logoShapes.js'

const here = (path) => fileURLToPath(new URL(path, import.meta.url))
const iconDir = here('../../../public/assets/icons/')
const wallpaperDir = here('../wallpapers/')
const brandTeal = '#046D72'

// The double tick scaled to `share` of the box width and centred in it.
function tickGroup(box, share) {
  const scale = (box * share) / tickBox.width
  const x = (box - tickBox.width * scale) / 2 - tickBox.x * scale
  const y = (box - tickBox.height * scale) / 2 - tickBox.y * scale
  return `<g fill="#fff" transform="translate(${x.toFixed(2)} ${y.toFixed(2)}) scale(${scale.toFixed(4)})"><path d="${solidTick}"/><path d="${splitTick}"/></g>`
}

function appIcon({ maskable = false } = {}) {
  const box = 479
  const plate = maskable
    ? `<rect width="${box}" height="${box}" fill="${brandTeal}"/>`
    : `<rect width="${box}" height="${box}" rx="108" fill="${brandTeal}"/>`
  // A maskable icon keeps its mark inside the central safe circle.
  return `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${box} ${box}">${plate}${tickGroup(box, maskable ? 0.56 : 0.72)}</svg>\n`
}

const logo = `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 500 500" fill="${brandTeal}"><path d="${solidTick}"/><path d="${splitTick}"/><path d="${wordMark}"/></svg>\n`

// A loose scatter of chat doodles (bubbles, ticks, rings, dots) that tiles seamlessly.
function wallpaper(stroke, opacity) {
  let seed = 7
  const random = () => ((seed = (seed * 16807) % 2147483647) - 1) / 2147483646
  const shapes = []
  const doodles = [
    (x, y, r) =>
      `<path d="M${x - r} ${y - r * 0.6}h${r * 2}a${r * 0.4} ${r * 0.4} 0 0 1 ${r * 0.4} ${r * 0.4}v${r * 0.9}a${r * 0.4} ${r * 0.4} 0 0 1 -${r * 0.4} ${r * 0.4}h-${r * 1.2}l-${r * 0.6} ${r * 0.5}v-${r * 0.5}h-${r * 0.2}a${r * 0.4} ${r * 0.4} 0 0 1 -${r * 0.4} -${r * 0.4}v-${r * 0.9}a${r * 0.4} ${r * 0.4} 0 0 1 ${r * 0.4} -${r * 0.4}z"/>`,
    (x, y, r) =>
      `<path d="M${x - r} ${y}l${r * 0.6} ${r * 0.6} ${r * 1.2} -${r * 1.2}M${x - r * 0.3} ${y + r * 0.6}l${r * 1.2} -${r * 1.2}"/>`,
    (x, y, r) => `<circle cx="${x}" cy="${y}" r="${r * 0.7}"/>`,
    (x, y, r) =>
      `<path d="M${x} ${y - r}l${r * 0.28} ${r * 0.72} ${r * 0.72} ${r * 0.28} -${r * 0.72} ${r * 0.28} -${r * 0.28} ${r * 0.72} -${r * 0.28} -${r * 0.72} -${r * 0.72} -${r * 0.28} ${r * 0.72} -${r * 0.28}z"/>`,
    (x, y, r) =>
      `<path d="M${x - r} ${y + r * 0.4}q${r} -${r * 1.4} ${r * 2} 0M${x - r * 0.6} ${y + r * 0.9}q${r * 0.6} -${r * 0.8} ${r * 1.2} 0"/>`,
  ]
  const cols = 8
  const rows = 6
  for (let row = 0; row < rows; row++) {
    for (let col = 0; col < cols; col++) {
      const x = (col + 0.5 + (random() - 0.5) * 0.5) * (800 / cols)
      const y = (row + 0.5 + (random() - 0.5) * 0.5) * (600 / rows)
      const r = 12 + random() * 9
      const draw = doodles[Math.floor(random() * doodles.length)]
      const turn = Math.round((random() - 0.5) * 50)
      shapes.push(
        `<g transform="rotate(${turn} ${x.toFixed(1)} ${y.toFixed(1)})">${draw(x, y, r)}</g>`,
      )
      shapes.push(
        `<circle cx="${(x + 40).toFixed(1)}" cy="${(y + 36).toFixed(1)}" r="2.2" fill="${stroke}" stroke="none"/>`,
      )
    }
  }
  return `<svg xmlns="http://www.w3.org/2000/svg" width="800" height="600"><g fill="none" stroke="${stroke}" stroke-opacity="${opacity}" fill-opacity="${opacity}" stroke-width="2.4" stroke-linecap="round" stroke-linejoin="round">${shapes.join('')}</g></svg>`
}

await mkdir(iconDir, { recursive: true })
await mkdir(wallpaperDir, { recursive: true })

const icon = appIcon()
await writeFile(`${iconDir}icon.svg`, icon)
await writeFile(`${iconDir}logo.svg`, logo)
const renders = [
  ['favicon-32x32.png', icon, 32],
  ['apple-touch-icon.png', icon, 180],
  ['icon-192.png', icon, 192],
  ['icon-512.png', icon, 512],
  ['icon-512-maskable.png', appIcon({ maskable: true }), 512],
]
for (const [name, svg, size] of renders) {
  await sharp(Buffer.from(svg), { density: 72 * (size / 479) * 2 })
    .resize(size, size)
    .png({ compressionLevel: 9 })
    .toFile(`${iconDir}${name}`)
}

await sharp(Buffer.from(wallpaper('#ffffff', 0.4)))
  .webp({ quality: 82, alphaQuality: 80 })
  .toFile(`${wallpaperDir}chat-light-bg.webp`)
await sharp(Buffer.from(wallpaper('#ffffff', 0.06)))
  .webp({ quality: 82, alphaQuality: 80 })
  .toFile(`${wallpaperDir}chat-dark-bg.webp`)
