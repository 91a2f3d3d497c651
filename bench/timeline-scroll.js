// The timeline's speed and memory goals, in Chromium, in one run, against a plain list
// of the same texts built by the same toolchain and fed by the same server:
// - opening a conversation of 100 messages of mixed content (first page painted);
// - frame times (p95) while scrolling through 1,000 messages paged in;
// - heap growth per 1,000 messages shown.
import { mkdtemp, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { execFileSync } from 'node:child_process'
import { createRequire } from 'node:module'
import { fileURLToPath, pathToFileURL } from 'node:url'
import { demoAccounts, launchBrowser, serveDist, startServer } from '../web/e2e/support/index.js'
import { buildBarePage } from '../web/e2e/support/bare-page.js'
import { nextId } from '../testing/chat-server/src/state.js'
import { addMessage, createConversation } from '../testing/chat-server/src/world.js'
import { attachmentOf, uploads } from '../testing/chat-server/src/handlers/40-media.js'
import { printResults } from './results-table.js'

const ROUNDS = 7
const WARMUP = 2
const here = (path) => fileURLToPath(new URL(path, import.meta.url))
const webDir = here('../web/')
const requireWeb = createRequire(join(webDir, 'package.json'))
const sharp = requireWeb('sharp')
const { build } = await import(pathToFileURL(requireWeb.resolve('vite')))

const { demo } = demoAccounts()

async function picture(state, ownerId, width, height, name) {
  const bytes = await sharp({
    create: { width, height, channels: 3, background: '#4a8' },
  })
    .webp()
    .toBuffer()
  const upload = {
    id: nextId(state, 'upload'),
    ownerId,
    name,
    type: 'image/webp',
    bytes,
    purpose: '',
  }
  uploads(state).set(upload.id, upload)
  return attachmentOf(upload)
}

// Every tenth message carries two pictures, others one picture, a file, a link card,
// markup or reactions, the rest plain text of varying length.
async function seedConversation(state, name, count) {
  const me = state.demo.demo
  const other = state.demo.admin
  const conversation = createConversation(state, {
    kind: 'group',
    name,
    ownerId: me.id,
    members: [other.id],
  })
  const wide = await picture(state, other.id, 800, 500, 'wide.webp')
  const tall = await picture(state, other.id, 400, 700, 'tall.webp')
  const file = {
    ...attachmentOf({ ...uploads(state).get(wide.id) }),
    file_name: 'план.pdf',
    mime_type: 'application/pdf',
  }
  const jpeg = await sharp({
    create: { width: 64, height: 64, channels: 3, background: '#a84' },
  })
    .jpeg()
    .toBuffer()
  const start = Date.now() - count * 60_000
  for (let i = 0; i < count; i += 1) {
    const kind = i % 10
    const body =
      i % 4 === 1
        ? `**Сообщение ${i}** с \`кодом\` и ссылкой https://example.org/${i}`
        : `Сообщение ${i} ${'текст '.repeat(1 + (i % 12))}`
    const attachments = kind === 0 ? [wide, tall] : kind === 3 ? [wide] : kind === 5 ? [file] : []
    const message = addMessage(state, {
      conversation_id: conversation.id,
      sender_id: i % 3 === 0 ? me.id : other.id,
      body,
      attachments,
      created_at: new Date(start + i * 60_000).toISOString(),
    })
    if (kind === 7) {
      message.link_preview = {
        url: `https://example.org/${i}`,
        title: `Статья ${i}`,
        description: 'Описание статьи',
        site: 'Пример',
        image: `data:image/jpeg;base64,${jpeg.toString('base64')}`,
      }
    }
    if (i % 6 === 2) message.reactions.set('👍', new Set([me.id, other.id]))
  }
  return conversation
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]
const percentile = (values, p) =>
  [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * p))]

async function signedIn(browser, url, chat) {
  const context = await browser.newContext({
    viewport: { width: 1000, height: 800 },
  })
  const page = await context.newPage()
  const query = new URLSearchParams({
    endpoint: chat.wsUrl,
    email: demo.email,
    password: demo.password,
  })
  await page.goto(`${url}/?${query}`)
  await page.waitForFunction(() => window.ready === true)
  const cdp = await context.newCDPSession(page)
  return { page, context, cdp }
}

async function heapUsed(cdp) {
  await cdp.send('HeapProfiler.collectGarbage')
  await cdp.send('HeapProfiler.collectGarbage')
  return (await cdp.send('Runtime.getHeapUsage')).usedSize
}

async function opening(browser, url, chat, conversation) {
  const { page, context } = await signedIn(browser, url, chat)
  const ms = await page.evaluate(async (id) => {
    const started = performance.now()
    await window.openConversation(id)
    return performance.now() - started
  }, conversation.id)
  await context.close()
  return ms
}

// Pages in 1,000 messages, then scrolls from the bottom to the top, 400 px a frame.
async function scrolling(browser, url, chat, conversation) {
  const { page, context, cdp } = await signedIn(browser, url, chat)
  const before = await heapUsed(cdp)
  await page.evaluate(async (id) => {
    await window.openConversation(id)
    await window.loadAll()
  }, conversation.id)
  const after = await heapUsed(cdp)
  const frames = await page.evaluate(
    () =>
      new Promise((resolve) => {
        const scroller = document.querySelector('.timeline') ?? document.getElementById('list')
        scroller.scrollTop = scroller.scrollHeight
        const times = []
        let last = performance.now()
        const step = (now) => {
          times.push(now - last)
          last = now
          if (scroller.scrollTop <= 0) return resolve(times.slice(2))
          scroller.scrollTop -= 400
          requestAnimationFrame(step)
        }
        requestAnimationFrame((now) => ((last = now), requestAnimationFrame(step)))
      }),
  )
  const shown = await page.evaluate(
    () => document.querySelectorAll('.message-row, #list li').length,
  )
  await context.close()
  return {
    p95: percentile(frames, 0.95),
    heap: ((after - before) / shown) * 1000,
  }
}

const work = await mkdtemp(join(tmpdir(), 'quillet-bench-'))
execFileSync('npm', ['run', 'build', '--silent'], {
  cwd: webDir,
  stdio: 'ignore',
})
const timelineDir = await buildBarePage(join(webDir, 'e2e/timeline-page'))
await build({
  root: here('./timeline-pages/plain/'),
  base: './',
  configFile: false,
  logLevel: 'error',
  build: {
    outDir: join(work, 'plain'),
    emptyOutDir: true,
    modulePreload: { polyfill: false },
  },
})

const chat = await startServer({ port: 0 })
const mixed = await seedConversation(chat.state, 'Сто сообщений', 100)
const long = await seedConversation(chat.state, 'Тысяча сообщений', 1000)
const subjectSite = await serveDist({ root: timelineDir })
const plainSite = await serveDist({ root: join(work, 'plain') })
const browser = await launchBrowser()

const rows = []
try {
  const open = { subject: [], reference: [] }
  const scroll = { subject: [], reference: [] }
  for (let round = 0; round < WARMUP + ROUNDS; round += 1) {
    const s = await opening(browser, subjectSite.url, chat, mixed)
    const r = await opening(browser, plainSite.url, chat, mixed)
    const sScroll = await scrolling(browser, subjectSite.url, chat, long)
    const rScroll = await scrolling(browser, plainSite.url, chat, long)
    if (round < WARMUP) continue
    open.subject.push(s)
    open.reference.push(r)
    scroll.subject.push(sScroll)
    scroll.reference.push(rScroll)
  }
  rows.push({
    name: 'timeline: open 100 mixed messages',
    subject: median(open.subject),
    reference: median(open.reference),
    unit: 'ms',
    target: { ratio: 3 },
  })
  rows.push({
    name: 'timeline: scroll 1,000, frame p95',
    subject: median(scroll.subject.map((entry) => entry.p95)),
    reference: median(scroll.reference.map((entry) => entry.p95)),
    unit: 'ms',
    target: { ratio: 2 },
  })
  rows.push({
    name: 'timeline: heap per 1,000 messages',
    subject: median(scroll.subject.map((entry) => entry.heap)) / 2 ** 20,
    reference: median(scroll.reference.map((entry) => entry.heap)) / 2 ** 20,
    unit: 'MB',
    target: { subject: 15 },
  })
} finally {
  await browser.close()
  await Promise.all([subjectSite.close(), plainSite.close(), chat.close()])
  await rm(work, { recursive: true, force: true })
  await rm(timelineDir, { recursive: true, force: true })
}

printResults(rows)
