// Link cards of the stand-in server. It never fetches from the network: every
// address it knows maps to a fixture page in fixtures/links/, which is also
// served under /media/link-pages/ so that a person can look at it.
import { readFile } from 'node:fs/promises'
import { basename, extname } from 'node:path'
import { fileURLToPath } from 'node:url'

export const FIXTURE_DIR = fileURLToPath(new URL('../fixtures/links/', import.meta.url))
export const PAGES_PATH = '/media/link-pages/'

const defaultPages = [
  ['https://example.org/karelia', 'article.html'],
  ['https://example.org/release', 'plain.html'],
]

// Address -> fixture file name; tests add addresses of their own.
export function linkPages(state) {
  state.linkPages ??= new Map(defaultPages)
  return state.linkPages
}

const entities = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'", nbsp: '\u00a0' }
const decode = (text) =>
  text
    .replace(/&#(\d+);/g, (_, code) => String.fromCodePoint(Number(code)))
    .replace(/&#x([0-9a-f]+);/gi, (_, code) => String.fromCodePoint(parseInt(code, 16)))
    .replace(/&([a-z]+);/gi, (whole, name) => entities[name.toLowerCase()] ?? whole)
    .replace(/\s+/g, ' ')
    .trim()

function metaOf(html, key) {
  for (const tag of html.match(/<meta\b[^>]*>/gi) ?? []) {
    const name = /\b(?:property|name)\s*=\s*"([^"]*)"/i.exec(tag)?.[1]
    const content = /\bcontent\s*=\s*"([^"]*)"/i.exec(tag)?.[1]
    if (name?.toLowerCase() === key && content !== undefined) return decode(content)
  }
  return ''
}

const fixturePath = (name) => FIXTURE_DIR + basename(name)

async function pictureOf(name) {
  if (!name) return ''
  let bytes
  try {
    bytes = await readFile(fixturePath(name))
  } catch {
    return ''
  }
  const type = extname(name).toLowerCase() === '.png' ? 'image/png' : 'image/jpeg'
  return `data:${type};base64,${bytes.toString('base64')}`
}

// The `LinkPreview` of an address, or null when the server has no page for it.
export async function buildPreview(state, url) {
  const page = linkPages(state).get(String(url ?? ''))
  if (!page) return null
  const html = await readFile(fixturePath(page), 'utf8')
  const title = metaOf(html, 'og:title') || decode(/<title>([^<]*)<\/title>/i.exec(html)?.[1] ?? '')
  return {
    url,
    title,
    description: metaOf(html, 'og:description') || metaOf(html, 'description'),
    site: metaOf(html, 'og:site_name'),
    image: await pictureOf(metaOf(html, 'og:image')),
    wide: false,
    tiny: false,
  }
}

export function registerLinkPages(server) {
  server.route('GET', PAGES_PATH, async ({ res, url }) => {
    const name = basename(url.pathname.slice(PAGES_PATH.length))
    let body
    try {
      body = await readFile(fixturePath(name))
    } catch {
      return { status: 404, body: { error: 'not_found' } }
    }
    const types = { '.html': 'text/html; charset=utf-8', '.jpg': 'image/jpeg', '.png': 'image/png' }
    res.writeHead(200, { 'Content-Type': types[extname(name)] ?? 'application/octet-stream' })
    res.end(body)
  })
}
