import { describe, expect, it } from 'vitest'
import fc from 'fast-check'
import { parseMessageMarkup, plainText, splitLinks } from './index.js'

// The recognition rules written as the one backtracking search they describe.
// Too slow for hostile text, but the plain statement of what the scanner must
// give on ordinary text.
const DOMAIN = String.raw`(?:[\p{L}\d](?:[\p{L}\d-]*[\p{L}\d])?\.)+\p{L}{2,63}`
const EMAIL = String.raw`[\w.!#$%&'*+/=?^\x60{|}~-]+@${DOMAIN}`
const URL_CHAR = String.raw`[^\s<>"«»]`
const REFERENCE = new RegExp(
  String.raw`(?<=^|[\s([{«“,:;!?])(?:` +
    String.raw`(@botmaster(?![\p{L}\d_@]))` +
    String.raw`|(@(?:group|channel)_[a-z][a-z0-9_]{2,31}(?![\p{L}\d_@]))` +
    `|(>${EMAIL})` +
    `|(${EMAIL})` +
    String.raw`|(https?:\/\/${URL_CHAR}+|${DOMAIN}(?::\d+)?(?:[/?#]${URL_CHAR}*)?)` +
    String.raw`|(#[\p{L}\d_]+))`,
  'giu',
)

function referenceUrl(candidate) {
  let cut = candidate.replace(/[.,!?;:…]+$/u, '')
  const count = (c) => cut.split(c).length - 1
  while (cut.endsWith(')') && count(')') > count('(')) cut = cut.slice(0, -1)
  try {
    const value = new URL(/^https?:\/\//i.test(cut) ? cut : `https://${cut}`).href
    return { type: 'external', text: cut, value }
  } catch {
    return null
  }
}

function referenceSplit(text) {
  const pieces = []
  let from = 0
  for (const match of text.matchAll(REFERENCE)) {
    const [whole, botmaster, conversation, mention, email, url] = match
    let piece
    if (botmaster) piece = { type: 'user', text: whole, value: '@botmaster' }
    else if (conversation)
      piece = { type: 'conversation', text: whole, value: whole.slice(1).toLowerCase() }
    else if (mention) piece = { type: 'user', text: whole, value: whole.slice(1) }
    else if (email) piece = { type: 'external', text: whole, value: `mailto:${whole}` }
    else if (url) piece = referenceUrl(whole)
    else if ([...whole].length <= 65)
      piece = { type: 'tag', text: whole, value: whole.slice(1).toLowerCase() }
    if (!piece) continue
    if (match.index > from) pieces.push({ text: text.slice(from, match.index), styles: [] })
    pieces.push({ ...piece, styles: [] })
    from = match.index + piece.text.length
  }
  if (from < text.length) pieces.push({ text: text.slice(from), styles: [] })
  return pieces
}

// Bits of text that the rules care about, so random bodies often form candidates.
const LINKY = [
  'a',
  'Z',
  'я',
  'Ё',
  'é',
  '𝐚',
  '😀',
  '1',
  '42',
  '-',
  '.',
  '..',
  '@',
  '>',
  '#',
  '_',
  ' ',
  '\n',
  '\t',
  '(',
  ')',
  '[',
  '{',
  '«',
  '»',
  '“',
  '"',
  '<',
  ',',
  '!',
  '?',
  ':',
  ';',
  '/',
  '…',
  "'",
  '+',
  '=',
  '`',
  'http://',
  'https://',
  'HTTPS://',
  '@group_',
  '@channel_',
  '@botmaster',
  '.com',
  '.рф',
  'mail',
  'x.org',
  ':8080',
  '%',
  '~',
  '|',
  '^',
  '*',
  '\r',
]
const MARKUP = ['**', '~~', '__', '//', '`', '``', '```', '```js\n', '## ', '\r\n']

const body = (tokens, maxLength = 40) =>
  fc.array(fc.constantFrom(...tokens), { maxLength }).map((parts) => parts.join(''))

const joined = (pieces) => pieces.map((piece) => piece.text).join('')

describe('link recognition', () => {
  it('gives the same pieces as the backtracking search', () => {
    fc.assert(
      fc.property(body(LINKY), (text) => {
        expect(splitLinks(text)).toEqual(referenceSplit(text))
      }),
      { numRuns: 20000 },
    )
  })

  it('gives back its input', () => {
    fc.assert(
      fc.property(fc.string({ unit: 'grapheme', maxLength: 60 }), body(LINKY), (a, b) => {
        expect(joined(splitLinks(a + b))).toBe(a + b)
      }),
      { numRuns: 5000 },
    )
  })
})

describe('parseMessageMarkup on random bodies', () => {
  // Lines are parsed one by one, so a line after another parses as it does alone:
  // the bare line goes through the shortcut for plain text, the joined one cannot.
  it('gives a body the pieces it gets as a later line', () => {
    const unfenced = body(
      [...LINKY, ...MARKUP].filter((t) => !t.includes('`')),
      40,
    )
    fc.assert(
      fc.property(unfenced, (text) => {
        expect(parseMessageMarkup(text)).toEqual(parseMessageMarkup(`x\n${text}`).slice(2))
      }),
      { numRuns: 20000 },
    )
  })

  it('never throws and makes no empty text piece outside blocks', () => {
    fc.assert(
      fc.property(body([...LINKY, ...MARKUP], 60), (text) => {
        for (const piece of parseMessageMarkup(text)) {
          if (piece.type !== 'code-block' && piece.type !== 'secret')
            expect(piece.text).not.toBe('')
        }
        expect(typeof plainText(text)).toBe('string')
      }),
      { numRuns: 10000 },
    )
  })

  it('keeps every character of a body without markup', () => {
    const unmarked = body(
      LINKY.filter((t) => !/[*~_/`]/.test(t)),
      60,
    ).filter((text) => !/(^|\n)## /.test(text))
    fc.assert(
      fc.property(unmarked, (text) => {
        expect(joined(parseMessageMarkup(text))).toBe(text)
        expect(plainText(text)).toBe(text)
      }),
      { numRuns: 5000 },
    )
  })
})

// The best of several runs keeps a busy machine from deciding.
function bestTime(text, runs = 7) {
  let best = Infinity
  for (let i = 0; i < runs; i += 1) {
    const start = performance.now()
    parseMessageMarkup(text)
    best = Math.min(best, performance.now() - start)
  }
  return best
}

// A retry lets a burst of load on a shared machine pass; quadratic work fails every try.
describe('hostile bodies', { retry: 2 }, () => {
  const repeat = (unit, length) => unit.repeat(Math.ceil(length / unit.length)).slice(0, length)
  it.each([
    ['a!a!…', 'a!'],
    ['!!!…', '!'],
    ['e-mail-like run', 'a.b-c_d+'],
    ['e-mail-like run with separators', 'a.b!c?d{'],
    ['domain labels', 'ab.'],
    ['mentions without a domain', '>a@!'],
    ['unclosed markers', '**a~~b__c//d`'],
    ['fence runs', '``` ``a'],
    ['brackets', '(x.com/))'],
  ])('%s grows linearly', (_name, unit) => {
    // An eightfold body: linear work takes about 8 times as long, quadratic 64
    // times. Alternating the two sizes lets a burst of load hit both; 32 leaves
    // room for that noise and still sits well below quadratic.
    const small = repeat(unit, 32000)
    const large = repeat(unit, 256000)
    bestTime(small, 2) // warm up
    let smallBest = Infinity
    let largeBest = Infinity
    for (let round = 0; round < 3; round += 1) {
      smallBest = Math.min(smallBest, bestTime(small, 3))
      largeBest = Math.min(largeBest, bestTime(large, 3))
    }
    expect(largeBest / Math.max(smallBest, 0.5)).toBeLessThan(32)
  })
})
