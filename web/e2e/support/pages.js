// Serves the test-only pages under e2e/pages/ from the client's sources
// through Vite, so a browser test can run store code in a minimal page of its
// own. Never part of the built client.
import { fileURLToPath } from 'node:url'
import { createServer } from 'vite'

const WEB_DIR = fileURLToPath(new URL('../..', import.meta.url))

export async function servePages() {
  const server = await createServer({
    configFile: fileURLToPath(new URL('../../vite.config.js', import.meta.url)),
    root: WEB_DIR,
    logLevel: 'warn',
    clearScreen: false,
    server: { host: '127.0.0.1', port: 0, strictPort: false, hmr: false },
  })
  await server.listen()
  const url = server.resolvedUrls.local[0].replace(/\/$/, '')
  return { url, close: () => server.close() }
}
