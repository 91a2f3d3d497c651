// Builds the emoji catalogue chunk, pictures and sprite sheets from the published artwork.
// Nothing it writes is committed; a second run with the same inputs does nothing.
import { createHash } from 'node:crypto'
import { existsSync, readFileSync, readdirSync, statSync } from 'node:fs'
import { copyFile, mkdir, readdir, rm, writeFile } from 'node:fs/promises'
import { createRequire } from 'node:module'
import { availableParallelism } from 'node:os'
import path from 'node:path'
import { fileURLToPath } from 'node:url'
import { Worker } from 'node:worker_threads'
import { emojiCode, spriteCell, spriteGrid } from '../../src/emoji/code.js'
import {
  BuildCheckError,
  buildCatalogue,
  catalogueModule,
  check,
  durationsModule,
} from './catalogue.js'
import { noticeText } from './notice.js'

const require = createRequire(import.meta.url)
const scriptDir = path.dirname(fileURLToPath(import.meta.url))
const webDir = path.resolve(scriptDir, '../..')
const repoDir = path.resolve(webDir, '..')

const out = {
  noto: path.join(webDir, 'public/assets/noto'),
  fluent: path.join(webDir, 'public/assets/fluent-emoji'),
  sprites: path.join(webDir, 'public/assets/emoji-sprites'),
  modules: path.join(webDir, 'src/emoji/generated'),
}
const stampFile = path.join(webDir, '.cache/emoji-assets.json')
const packages = ['@emoji-mart/data', '@iconify-json/noto', '@lobehub/fluent-emoji-3d']
const tools = ['sharp', 'canvaskit-wasm']

// What the outputs are made by; the tests beside them are not part of it.
const buildFiles = [
  'build.js',
  'catalogue.js',
  'worker.js',
  'notice.js',
  'LICENSE-Apache-2.0.txt',
  '../../src/emoji/code.js',
].map((file) => path.resolve(scriptDir, file))

const packageDir = (name) => path.join(webDir, 'node_modules', name)
const packageVersion = (name) =>
  JSON.parse(readFileSync(path.join(packageDir(name), 'package.json'), 'utf8')).version

// The animations live beside the repository; a linked worktree looks beside its main checkout.
function lottieDir() {
  const roots = [repoDir]
  const gitFile = path.join(repoDir, '.git')
  if (existsSync(gitFile) && statSync(gitFile).isFile()) {
    const gitDir = readFileSync(gitFile, 'utf8').match(/^gitdir:\s*(.+)$/m)?.[1]
    if (gitDir) roots.push(path.resolve(repoDir, gitDir, '../../..'))
  }
  return roots
    .map((root) => path.resolve(root, '../shared/emoji/noto-animated-lottie'))
    .find((dir) => existsSync(dir))
}

const lottieFiles = (dir) =>
  readdirSync(dir)
    .filter((file) => file.endsWith('.json'))
    .sort()

function inputHash(animations) {
  const hash = createHash('sha256')
  for (const file of buildFiles) hash.update(readFileSync(file))
  for (const name of [...packages, ...tools]) hash.update(`${name}@${packageVersion(name)}\n`)
  for (const file of animations ? lottieFiles(animations) : []) {
    hash.update(file)
    hash.update(readFileSync(path.join(animations, file)))
  }
  return hash.digest('hex')
}

function upToDate(hash) {
  try {
    const stamp = JSON.parse(readFileSync(stampFile, 'utf8'))
    return stamp.hash === hash && stamp.files.every((file) => existsSync(path.join(webDir, file)))
  } catch {
    return false
  }
}

// A fixed pool of workers; larger jobs are queued first so the pool drains evenly.
function workerPool(size) {
  const workers = Array.from(
    { length: size },
    () => new Worker(new URL('./worker.js', import.meta.url)),
  )
  const waiting = []
  const idle = [...workers]
  const running = new Map()
  let nextId = 0
  const dispatch = () => {
    while (idle.length && waiting.length) {
      const worker = idle.pop()
      const task = waiting.shift()
      running.set(task.id, { ...task, worker })
      worker.postMessage({ id: task.id, kind: task.kind, job: task.job })
    }
  }
  for (const worker of workers) {
    worker.on('message', ({ id, result, error }) => {
      const task = running.get(id)
      running.delete(id)
      idle.push(worker)
      if (error) task.reject(new Error(error))
      else task.resolve(result)
      dispatch()
    })
    worker.on('error', (error) => {
      for (const task of running.values()) if (task.worker === worker) task.reject(error)
    })
  }
  return {
    run(kind, job) {
      return new Promise((resolve, reject) => {
        waiting.push({ id: nextId++, kind, job, resolve, reject })
        dispatch()
      })
    },
    close: () => Promise.all(workers.map((worker) => worker.terminate())),
  }
}

function notoIcons() {
  const set = require('@iconify-json/noto/icons.json')
  const chars = require('@iconify-json/noto/chars.json')
  const resolve = (name) => {
    const icon = set.icons[name]
    if (icon) return icon
    const alias = set.aliases?.[name]
    return alias && { ...resolve(alias.parent), ...alias, parent: undefined }
  }
  return (unified) => {
    const name = chars[unified] ?? chars[unified.replace(/-fe0f/g, '')]
    const icon = name && resolve(name)
    return (
      icon && {
        body: icon.body,
        left: icon.left ?? set.left ?? 0,
        top: icon.top ?? set.top ?? 0,
        width: icon.width ?? set.width ?? 16,
        height: icon.height ?? set.height ?? 16,
      }
    )
  }
}

async function build(animations) {
  const data = require('@emoji-mart/data/sets/15/native.json')
  const fluentDir = path.join(packageDir('@lobehub/fluent-emoji-3d'), 'assets')
  const fluentNames = new Set(await readdir(fluentDir))
  const { catalogue, fluentFiles } = buildCatalogue(data, (file) => fluentNames.has(file))
  const records = new Map(catalogue.emojis.map((emoji) => [emoji.id, emoji]))
  const unifiedOf = (id) => data.emojis[id].skins[0].unified
  const iconOf = notoIcons()

  for (const dir of Object.values(out)) {
    await rm(dir, { recursive: true, force: true })
    await mkdir(dir, { recursive: true })
  }

  const lotties = animations ? lottieFiles(animations) : []
  const codes = new Set(catalogue.emojis.map((emoji) => emojiCode(emoji.glyph)))
  const strays = lotties.filter((file) => !codes.has(path.basename(file, '.json')))
  check(strays.length === 0, `animations without a catalogue emoji: ${strays.join(', ')}`)

  const pool = workerPool(availableParallelism())
  try {
    const icons = new Map(
      catalogue.emojis.map((emoji) => {
        const icon = iconOf(unifiedOf(emoji.id))
        check(icon, `no Noto picture for ${emoji.id}`)
        return [emoji.id, icon]
      }),
    )
    const bySize = (dir) => (a, b) =>
      statSync(path.join(dir, b)).size - statSync(path.join(dir, a)).size
    const animatedJobs = lotties.sort(bySize(animations)).map(async (file) => {
      const code = path.basename(file, '.json')
      const result = await pool.run('animated', {
        lottie: path.join(animations, file),
        out: path.join(out.noto, `${code}-a.webp`),
      })
      return { code, ...result }
    })
    const sheetJobs = ['noto', 'fluent'].flatMap((spriteSet) =>
      catalogue.categories.map(async (category) => {
        const grid = spriteGrid(category.emojis.length)
        const cells = category.emojis.flatMap((id, index) => {
          const { column, row } = spriteCell(index, grid)
          if (spriteSet === 'noto') return [{ column, row, icon: icons.get(id) }]
          const file = fluentFiles.get(id)
          return file ? [{ column, row, file: path.join(fluentDir, file) }] : []
        })
        const result = await pool.run('sheet', {
          ...grid,
          cells,
          out: path.join(out.sprites, `${spriteSet}-${category.id}.webp`),
        })
        return { name: `${spriteSet}-${category.id}`, expected: grid, ...result }
      }),
    )
    const stillJobs = catalogue.emojis.map(async (emoji) => {
      const code = emojiCode(emoji.glyph)
      return {
        code,
        ...(await pool.run('still', {
          icon: icons.get(emoji.id),
          out: path.join(out.noto, `${code}.webp`),
        })),
      }
    })
    const fluentCopies = [...fluentFiles].map(([id, file]) =>
      copyFile(path.join(fluentDir, file), path.join(out.fluent, `${id}.webp`)),
    )

    const [animated, sheets, stills] = await Promise.all([
      Promise.all(animatedJobs),
      Promise.all(sheetJobs),
      Promise.all(stillJobs),
      Promise.all(fluentCopies),
    ])
    checkPictures({ catalogue, records, animated, sheets, stills, lotties })

    const durations = Object.fromEntries(
      animated
        .sort((a, b) => (a.code < b.code ? -1 : 1))
        .map(({ code, duration }) => [code, duration]),
    )
    await writeFile(path.join(out.modules, 'fluentEmoji.js'), catalogueModule(catalogue))
    await writeFile(path.join(out.modules, 'animationDurations.js'), durationsModule(durations))
    await copyFile(
      path.join(scriptDir, 'LICENSE-Apache-2.0.txt'),
      path.join(out.noto, 'LICENSE.txt'),
    )
    await writeFile(
      path.join(out.noto, 'NOTICE.txt'),
      noticeText({
        notoVersion: packageVersion('@iconify-json/noto'),
        animated: animated.length > 0,
      }),
    )
  } finally {
    await pool.close()
  }
  return { records: catalogue.emojis.length, animated: lotties.length }
}

function checkPictures({ catalogue, animated, sheets, stills, lotties }) {
  const wrong = (list, predicate) => list.filter((item) => !predicate(item))
  check(stills.length === catalogue.emojis.length, `${stills.length} still pictures`)
  const badStills = wrong(stills, (s) => s.format === 'webp' && s.width === 112 && s.height === 112)
  check(
    badStills.length === 0,
    `still pictures not 112 × 112 WebP: ${badStills.map((s) => s.code)}`,
  )
  check(animated.length === lotties.length, `${animated.length} of ${lotties.length} animations`)
  const badAnimations = wrong(
    animated,
    (a) =>
      a.format === 'webp' &&
      a.width === 112 &&
      a.height === 112 &&
      a.loop === 0 &&
      a.frames >= 4 &&
      a.frames <= 242 &&
      a.duration > 0,
  )
  check(
    badAnimations.length === 0,
    `animated pictures out of shape: ${badAnimations.map((a) => `${a.code} (${a.frames} frames)`)}`,
  )
  check(sheets.length === 14, `${sheets.length} sprite sheets`)
  const badSheets = wrong(
    sheets,
    (s) => s.width === s.expected.cols * 60 && s.height === s.expected.rows * 60,
  )
  check(badSheets.length === 0, `sprite sheets of the wrong size: ${badSheets.map((s) => s.name)}`)
}

async function expectedFiles() {
  const files = []
  for (const dir of Object.values(out)) {
    for (const file of await readdir(dir)) files.push(path.relative(webDir, path.join(dir, file)))
  }
  return files
}

async function main() {
  const started = Date.now()
  const animations = lottieDir()
  const hash = inputHash(animations)
  if (upToDate(hash)) {
    console.log('emoji assets: up to date')
    return
  }
  if (!animations) console.log('emoji assets: no Noto animations found, building without them')
  const { records, animated } = await build(animations)
  const files = await expectedFiles()
  const fluentCount = (await readdir(out.fluent)).length
  check(fluentCount === 1563, `${fluentCount} Fluent pictures, expected 1563`)
  await mkdir(path.dirname(stampFile), { recursive: true })
  await writeFile(stampFile, JSON.stringify({ hash, files }))
  const seconds = ((Date.now() - started) / 1000).toFixed(1)
  console.log(
    `emoji assets: ${records} emoji, ${animated} animations, ${files.length} files in ${seconds} s`,
  )
}

try {
  await main()
} catch (error) {
  console.error(
    error instanceof BuildCheckError ? `emoji assets: check failed: ${error.message}` : error,
  )
  process.exit(1)
}
