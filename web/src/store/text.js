// Plain text of a message body for previews.
// TODO(markup): the markup module's plainText replaces this once it lands.
export const plainText = (body) => (typeof body === 'string' ? body : '')

// The first link of a draft that may get a card: http(s), no credentials or
// port, not inside code, no backtick.
// TODO(markup): the markup module's firstPreviewLink replaces this once it lands.
export function firstPreviewLink(draft) {
  const text = String(draft ?? '')
    .replace(/```[\s\S]*?(```|$)/g, ' ')
    .replace(/`[^`\n]*`/g, ' ')
  for (const [found] of text.matchAll(/https?:\/\/[^\s<>"«»]+/gi)) {
    const candidate = found.replace(/[.,!?;:…]+$/, '')
    if (candidate.length > 2048 || candidate.includes('`')) continue
    let url
    try {
      url = new URL(candidate)
    } catch {
      continue
    }
    if (!url.username && !url.password && !url.port) return candidate
  }
  return ''
}
