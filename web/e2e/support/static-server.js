// Serves the built client from dist/ the way the desktop program does: a path
// that names no file is tried with ".html" and "/index.html", then answered
// with the page itself, so the client's own paths such as "/admin" reload.
import { createServer } from 'node:http'
import { readFile, stat } from 'node:fs/promises'
import { extname, join, normalize, sep } from 'node:path'
import { fileURLToPath } from 'node:url'

export const DIST_DIR = fileURLToPath(new URL('../../../dist', import.meta.url))

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.webmanifest': 'application/manifest+json',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.webp': 'image/webp',
  '.jpg': 'image/jpeg',
  '.gif': 'image/gif',
  '.ico': 'image/x-icon',
  '.woff2': 'font/woff2',
  '.wasm': 'application/wasm',
  '.txt': 'text/plain; charset=utf-8',
}

async function isFile(path) {
  try {
    return (await stat(path)).isFile()
  } catch {
    return false
  }
}

// The file under `root` that answers `pathname`; never a file outside `root`.
export async function resolveAsset(root, pathname) {
  let decoded
  try {
    decoded = decodeURIComponent(pathname)
  } catch {
    decoded = '/'
  }
  const inside = normalize(join(root, decoded))
  const candidates =
    inside === root || inside.startsWith(root + sep)
      ? [inside, `${inside}.html`, join(inside, 'index.html')]
      : []
  for (const candidate of candidates) if (await isFile(candidate)) return candidate
  return join(root, 'index.html')
}

export async function serveDist({ root = DIST_DIR, host = '127.0.0.1', port = 0 } = {}) {
  if (!(await isFile(join(root, 'index.html')))) {
    throw new Error(`no built client in ${root}: run "npm run build" in web/`)
  }
  const server = createServer(async (req, res) => {
    try {
      const file = await resolveAsset(root, new URL(req.url, 'http://localhost').pathname)
      const body = await readFile(file)
      res.writeHead(200, {
        'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream',
        'Cache-Control': 'no-store',
      })
      res.end(req.method === 'HEAD' ? undefined : body)
    } catch (error) {
      res.writeHead(500, { 'Content-Type': 'text/plain; charset=utf-8' })
      res.end(String(error))
    }
  })
  await new Promise((resolve) => server.listen(port, host, resolve))
  const url = `http://${host}:${server.address().port}`
  return {
    url,
    port: server.address().port,
    close() {
      server.closeAllConnections()
      return new Promise((resolve) => server.close(resolve))
    },
  }
}
