// Brand links come from the server: only web and mail addresses become links, so a
// "javascript:" address can never run in the page.
export function safeLink(address) {
  if (typeof address !== 'string' || !address.trim()) return ''
  try {
    const url = new URL(address.trim())
    return ['http:', 'https:', 'mailto:'].includes(url.protocol) ? url.href : ''
  } catch {
    return ''
  }
}
