// Recognises links, mentions, conversation names and hashtags in plain text.
//
// The rules read like one regular search, but a backtracking search over them
// is quadratic on runs such as "a!a!a!…" (every "!" starts a new e-mail try
// that runs to the end of the text). This scanner gives the same pieces in one
// pass: candidates only start after a separator, the e-mail part before "@" is
// measured once per run, and a domain scan never crosses a separator.

// A candidate starts at the start of the text or right after one of these.
const SEPARATOR = /[\s([{«“,:;!?]/gu
const LOCAL_RUN = /[\w.!#$%&'*+/=?^`{|}~-]*/iuy
const LABEL_START = /[\p{L}\d]/uy
const LABEL_RUN = /[\p{L}\d-]*/uy
const TLD = /\p{L}{2,63}/uy
const MAX_HASHTAG = 64

const BOTMASTER = /@botmaster(?![\p{L}\d_@])/iuy
const CONVERSATION = /@(?:group|channel)_[a-z][a-z0-9_]{2,31}(?![\p{L}\d_@])/iuy
const SCHEME_URL = /https?:\/\/[^\s<>"«»]+/iuy
const PORT = /:\d+/uy
const URL_TAIL = /[/?#][^\s<>"«»]*/uy
const HASHTAG = /#[\p{L}\d_]+/uy
const TRAILING_PUNCTUATION = '.,!?;:…'
const HAS_SCHEME = /^https?:\/\//i

function stickyMatch(pattern, text, at) {
  pattern.lastIndex = at
  const match = pattern.exec(text)
  return match ? at + match[0].length : -1
}

// One domain label: letters and digits with inner hyphens, ended by ".".
// Returns the index after its dot, or -1.
function labelEnd(text, at) {
  if (stickyMatch(LABEL_START, text, at) === -1) return -1
  const end = stickyMatch(LABEL_RUN, text, at)
  return text[end] === '.' && text[end - 1] !== '-' ? end + 1 : -1
}

// The end of the domain name starting at `at`, or -1. The greedy rule takes as
// many labels as there are and then backs off to the last label dot that is
// followed by at least two letters, which form the top-level part.
function domainEnd(text, at) {
  const dots = []
  for (let next = labelEnd(text, at); next !== -1; next = labelEnd(text, next)) dots.push(next)
  for (let i = dots.length - 1; i >= 0; i -= 1) {
    const end = stickyMatch(TLD, text, dots[i])
    if (end !== -1) return end
  }
  return -1
}

// Measures e-mail addresses without re-reading a run of local-part characters
// for every start inside it. Starts come in increasing order.
function emailMatcher(text) {
  let runStart = -1
  let runStop = -1
  let domainStop = -1
  return (at) => {
    if (at < runStart || at >= runStop) {
      runStart = at
      runStop = stickyMatch(LOCAL_RUN, text, at)
      if (runStop === at) return -1
      domainStop = text[runStop] === '@' ? domainEnd(text, runStop + 1) : -1
    }
    return domainStop
  }
}

function bareUrlEnd(text, at) {
  let end = domainEnd(text, at)
  if (end === -1) return -1
  const port = stickyMatch(PORT, text, end)
  if (port !== -1) end = port
  const tail = stickyMatch(URL_TAIL, text, end)
  return tail !== -1 ? tail : end
}

// The first candidate at `at`, in the order of the rules: {kind, end} or null.
// The first character rules out most of them before any pattern runs.
function candidateAt(text, at, emailEnd) {
  const first = text[at]
  let end
  if (first === '@') {
    end = stickyMatch(BOTMASTER, text, at)
    if (end !== -1) return { kind: 'botmaster', end }
    end = stickyMatch(CONVERSATION, text, at)
    return end !== -1 ? { kind: 'conversation', end } : null
  }
  if (first === '>') {
    end = emailEnd(at + 1)
    return end !== -1 ? { kind: 'mention', end } : null
  }
  end = emailEnd(at)
  if (end !== -1) return { kind: 'email', end }
  if (first === 'h' || first === 'H') end = stickyMatch(SCHEME_URL, text, at)
  if (end === -1) end = bareUrlEnd(text, at)
  if (end !== -1) return { kind: 'url', end }
  if (first === '#') {
    end = stickyMatch(HASHTAG, text, at)
    if (end !== -1) return { kind: 'hashtag', end }
  }
  return null
}

// The first place at or after `from` where a candidate may start.
function nextStart(text, from) {
  if (from === 0 || from >= text.length) return from
  SEPARATOR.lastIndex = from - 1
  return SEPARATOR.exec(text) ? SEPARATOR.lastIndex : text.length
}

function countOf(text, char) {
  let count = 0
  for (const c of text) if (c === char) count += 1
  return count
}

// Trailing punctuation, and closing brackets without a partner, stay outside a link.
function cutUrl(candidate) {
  let end = candidate.length
  while (end > 0 && TRAILING_PUNCTUATION.includes(candidate[end - 1])) end -= 1
  const kept = candidate.slice(0, end)
  const opening = countOf(kept, '(')
  let closing = countOf(kept, ')')
  while (end > 0 && candidate[end - 1] === ')' && closing > opening) {
    end -= 1
    closing -= 1
  }
  return candidate.slice(0, end)
}

// The piece a candidate gives, as {text, type, value}, or null when it stays plain.
function linkPiece(kind, candidate) {
  switch (kind) {
    case 'botmaster':
      return { text: candidate, type: 'user', value: '@botmaster' }
    case 'conversation':
      return { text: candidate, type: 'conversation', value: candidate.slice(1).toLowerCase() }
    case 'mention':
      return { text: candidate, type: 'user', value: candidate.slice(1) }
    case 'email':
      return { text: candidate, type: 'external', value: `mailto:${candidate}` }
    case 'hashtag': {
      const name = candidate.slice(1)
      if ([...name].length > MAX_HASHTAG) return null
      return { text: candidate, type: 'tag', value: name.toLowerCase() }
    }
    default: {
      const text = cutUrl(candidate)
      try {
        const url = new URL(HAS_SCHEME.test(text) ? text : `https://${text}`)
        return { text, type: 'external', value: url.href }
      } catch {
        return null
      }
    }
  }
}

// Appends the plain and link pieces of `text` to `pieces`; every piece carries
// `styles` (one frozen copy shared by all of them). The texts joined give back
// the input.
export function collectLinks(text, styles, pieces) {
  if (!text) return pieces
  const shared = Object.freeze([...styles])
  const emailEnd = emailMatcher(text)
  let plainFrom = 0
  const pushPlain = (end) => {
    if (end > plainFrom) pieces.push({ text: text.slice(plainFrom, end), styles: shared })
  }

  let at = 0
  while (at < text.length) {
    const found = candidateAt(text, at, emailEnd)
    if (!found) {
      at = nextStart(text, at + 1)
      continue
    }
    const link = linkPiece(found.kind, text.slice(at, found.end))
    if (link) {
      pushPlain(at)
      pieces.push({ type: link.type, text: link.text, value: link.value, styles: shared })
      plainFrom = at + link.text.length
    }
    at = nextStart(text, found.end)
  }
  pushPlain(text.length)
  return pieces
}

// Splits plain text into plain pieces and link pieces.
export function splitLinks(text, styles = []) {
  return collectLinks(text, styles, [])
}
