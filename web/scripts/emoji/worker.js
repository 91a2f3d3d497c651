// Renders emoji pictures for build.js; one task at a time, results posted back with their checks' data.
import { readFile } from 'node:fs/promises'
import { createRequire } from 'node:module'
import { parentPort } from 'node:worker_threads'
import sharp from 'sharp'

const require = createRequire(import.meta.url)
const SIZE = 112
const CELL = 60
// 60 fps sources are sampled every second frame, 30 fps sources every frame; each frame shows 30 ms.
const FRAME_MS = 30

// The build runs one worker per core; more libvips threads per worker only contend.
sharp.concurrency(1)

let canvasKit = null
async function loadCanvasKit() {
  const init = require('canvaskit-wasm/bin/full/canvaskit.js')
  canvasKit ??= await init({
    locateFile: (file) => require.resolve(`canvaskit-wasm/bin/full/${file}`),
  })
  return canvasKit
}

function sizedSvg(icon, size) {
  return Buffer.from(
    `<svg xmlns="http://www.w3.org/2000/svg" width="${size}" height="${size}" ` +
      `viewBox="${icon.left} ${icon.top} ${icon.width} ${icon.height}">${icon.body}</svg>`,
  )
}

async function still({ icon, out }) {
  await sharp(sizedSvg(icon, SIZE)).webp({ quality: 90 }).toFile(out)
  const { width, height, format } = await sharp(out).metadata()
  return { width, height, format }
}

async function animated({ lottie, out }) {
  const kit = await loadCanvasKit()
  const animation = kit.MakeAnimation(await readFile(lottie, 'utf8'))
  if (!animation) throw new Error(`${lottie}: the Lottie player refused the file`)
  const surface = kit.MakeSurface(SIZE, SIZE)
  const frames = []
  try {
    const fps = animation.fps()
    const step = fps > 45 ? 2 : 1
    const total = Math.round(animation.duration() * fps)
    const canvas = surface.getCanvas()
    const bounds = kit.LTRBRect(0, 0, SIZE, SIZE)
    const info = {
      width: SIZE,
      height: SIZE,
      colorType: kit.ColorType.RGBA_8888,
      alphaType: kit.AlphaType.Unpremul,
      colorSpace: kit.ColorSpace.SRGB,
    }
    for (let frame = 0; frame < total; frame += step) {
      canvas.clear(kit.TRANSPARENT)
      animation.seekFrame(frame)
      animation.render(canvas, bounds)
      surface.flush()
      frames.push(Buffer.from(canvas.readPixels(0, 0, info)))
    }
  } finally {
    animation.delete()
    surface.delete()
  }
  await sharp(Buffer.concat(frames), {
    raw: { width: SIZE, height: SIZE * frames.length, channels: 4, pageHeight: SIZE },
  })
    .webp({ loop: 0, delay: frames.map(() => FRAME_MS), quality: 80 })
    .toFile(out)
  // Play times come from the file as written, so they match what the page shows.
  const meta = await sharp(out, { animated: true }).metadata()
  return {
    width: meta.width,
    height: meta.pageHeight,
    format: meta.format,
    frames: frames.length,
    loop: meta.loop,
    duration: meta.delay.reduce((sum, delay) => sum + delay, 0),
  }
}

// cells: [{column, row, icon} | {column, row, file}] placed on a cols × rows grid of 60-pixel cells.
async function sheet({ cols, rows, cells, out }) {
  const layers = await Promise.all(
    cells.map(async ({ column, row, icon, file }) => ({
      input: await (
        icon
          ? sharp(sizedSvg(icon, CELL))
          : sharp(file).resize(CELL, CELL, { fit: 'contain', background: '#0000' })
      )
        .png()
        .toBuffer(),
      left: column * CELL,
      top: row * CELL,
    })),
  )
  await sharp({
    create: { width: cols * CELL, height: rows * CELL, channels: 4, background: '#0000' },
  })
    .composite(layers)
    .webp({ quality: 85 })
    .toFile(out)
  const { width, height, format } = await sharp(out).metadata()
  return { width, height, format }
}

const tasks = { still, animated, sheet }

parentPort.on('message', async ({ id, kind, job }) => {
  try {
    parentPort.postMessage({ id, result: await tasks[kind](job) })
  } catch (error) {
    parentPort.postMessage({ id, error: `${kind} ${job.out}: ${error.stack ?? error}` })
  }
})
