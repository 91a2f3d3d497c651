// What of a server-built link preview may be drawn.
const JPEG_DATA_PREFIX = 'data:image/jpeg;base64,'

// The card's address, or null unless it is an absolute http(s) URL without
// user name or password.
export function linkCardUrl(card) {
  if (typeof card?.url !== 'string') return null
  let url
  try {
    url = new URL(card.url)
  } catch {
    return null
  }
  if (url.protocol !== 'https:' && url.protocol !== 'http:') return null
  if (url.username || url.password) return null
  return url
}

export function linkCardImage(card) {
  return typeof card?.image === 'string' && card.image.startsWith(JPEG_DATA_PREFIX)
    ? card.image
    : ''
}

export const text = (value) => (typeof value === 'string' ? value : '')
