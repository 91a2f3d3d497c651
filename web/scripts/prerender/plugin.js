// Builds the sign-in screen into index.html so that it paints before the client's
// script has loaded and run; the mount then replaces it (src/screens/connect/prerendered.js).
// - the screen: ConnectScreen rendered by vue/server-renderer from an SSR build of
//   ./startScreen.js, in production mode so its scoped-style ids match the client's;
// - the rules it needs, copied from the kit's stylesheet and ours into a <style> ahead
//   of them; the two stylesheets load for print only, and the client applies them, in
//   place and so in their order, before it mounts (the whole kit stylesheet would
//   otherwise hold the first paint);
// - a small script inline in the head (./earlyScript.js) that runs before the first
//   paint. The desktop program's policy allows it by its hash, which its asset table
//   takes from the built page.
import { mkdir, mkdtemp, rm } from 'node:fs/promises'
import { join, relative, sep } from 'node:path'
import { fileURLToPath, pathToFileURL } from 'node:url'
import Beasties from 'beasties'
import { build } from 'vite'
import vue from '@vitejs/plugin-vue'
import {
  criticalStyleMark,
  deferredStyleMark,
  hiddenMark,
} from '../../src/screens/connect/prerendered.js'

const webDir = fileURLToPath(new URL('../../', import.meta.url))
const here = (path) => fileURLToPath(new URL(path, import.meta.url))
const appElement = '<div id="app"></div>'

const quiet = {
  configFile: false,
  root: webDir,
  publicDir: false,
  logLevel: 'warn',
  mode: 'production',
}

// Comments (fragment, v-if and teleport anchors) serve only hydration, which does not
// happen here. Vue's server renderer writes DOM property names such as ariaDisabled as
// they are.
export function cleanMarkup(html) {
  return html
    .replace(/<!--[\s\S]*?-->/g, '')
    .replace(/ aria([a-z]+)=/g, ' aria-$1=')
    .replace(/ style=""/g, '')
}

export async function renderStartScreenHtml() {
  const cache = join(webDir, '.cache')
  await mkdir(cache, { recursive: true })
  // Inside web/ so that the render's imports of the kit resolve to node_modules.
  const outDir = await mkdtemp(join(cache, 'prerender-'))
  try {
    await build({
      ...quiet,
      plugins: [vue()],
      build: { ssr: here('./startScreen.js'), outDir, emptyOutDir: true, minify: false },
    })
    const { renderStartScreen } = await import(pathToFileURL(join(outDir, 'startScreen.js')))
    return cleanMarkup(await renderStartScreen())
  } finally {
    await rm(outDir, { recursive: true, force: true })
  }
}

async function buildEarlyScript() {
  const result = await build({
    ...quiet,
    build: {
      write: false,
      minify: true,
      rolldownOptions: { input: here('./earlyScript.js'), output: { format: 'iife' } },
    },
  })
  const outputs = (Array.isArray(result) ? result : [result]).flatMap((entry) => entry.output)
  const chunks = outputs.filter((output) => output.type === 'chunk')
  if (chunks.length !== 1) throw new Error(`early script: expected one chunk, got ${chunks.length}`)
  return chunks[0].code
}

// The rules of the linked stylesheets that the page's markup uses, read from the bundle.
async function inlineCriticalStyles(html, outDir, bundle) {
  const beasties = new Beasties({
    path: outDir,
    preload: false,
    reduceInlineStyles: false,
    fonts: false,
    // The rule that hides the built-in screen matches only at run time.
    allowRules: [new RegExp(`\\[${hiddenMark}`)],
    logLevel: 'warn',
  })
  beasties.readFile = async (filename) => {
    const asset = bundle[relative(outDir, filename).split(sep).join('/')]
    if (asset?.type !== 'asset') throw new Error(`no stylesheet ${filename} in the bundle`)
    return String(asset.source)
  }
  const out = await beasties.process(html)
  if (!out.includes('<style>')) throw new Error('no critical rules were inlined')
  // Beasties marks the root as the container it looked in.
  return out
    .replace(' data-beasties-container', '')
    .replace('<style>', `<style ${criticalStyleMark}>`)
}

// The stylesheet links stay where they are, for print only until the client applies
// them: they neither hold the first paint nor count as content still to come (WebKit
// waits for pending stylesheets before its first paint, unless they are of no use yet).
export function deferStylesheets(html) {
  let count = 0
  const out = html.replace(/<link rel="stylesheet"([^>]*)>/g, (link, rest) => {
    if (/ media=/.test(rest)) throw new Error(`a stylesheet for some media only: ${link}`)
    count += 1
    return `<link rel="stylesheet" media="print" ${deferredStyleMark}${rest}>`
  })
  if (count === 0) throw new Error('index.html links no stylesheet')
  return out
}

export function prerenderStartScreen() {
  let outDir = ''
  let work
  return {
    name: 'quillet:prerender-start-screen',
    apply: 'build',
    configResolved(config) {
      outDir = config.build.outDir
    },
    buildStart() {
      work = Promise.all([renderStartScreenHtml(), buildEarlyScript()])
      // Awaited in transformIndexHtml; keep an early failure from going unhandled.
      work.catch(() => {})
    },
    transformIndexHtml: {
      order: 'post',
      async handler(html, { bundle }) {
        const [markup, script] = await work
        for (const part of [appElement, '<title>'])
          if (!html.includes(part)) throw new Error(`index.html has no ${part}`)
        const page = html
          .replace('<title>', `<script>${script}</script>\n    <title>`)
          .replace(appElement, `<div id="app">${markup}</div>`)
        return deferStylesheets(await inlineCriticalStyles(page, outDir, bundle))
      },
    },
  }
}
