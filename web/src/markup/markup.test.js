import { describe, expect, it } from 'vitest'
import {
  firstPreviewLink,
  parseMessageMarkup,
  plainText,
  switchKeyboardLayout,
  toggleMarker,
} from './index.js'

const text = (t, styles = []) => ({ text: t, styles })
const br = { text: '\n' }
const link = (type, t, value, styles = []) => ({ type, text: t, value, styles })
const code = (t, language) => ({ type: 'code-block', text: t, ...(language && { language }) })
const secret = (t) => ({ type: 'secret', text: t })
const letters = (n) => 'абвгд'.repeat(13).slice(0, n)

describe('parseMessageMarkup', () => {
  it.each([
    ['empty body', '', []],
    ['a lone line feed', '\n', [br]],
    ['lines', 'a\n\nb', [text('a'), br, br, text('b')]],
    // fences
    ['code block naming its language', '```JSON \n{"a":1}\n```', [code('{"a":1}', 'json')]],
    ['language line with tabs', '```\tPython\t\nprint(1)\n```', [code('print(1)', 'python')]],
    ['unknown language stays in the code', '```ruby\nputs 1\n```', [code('ruby\nputs 1')]],
    ['language word without a line break', '```json```', [code('json')]],
    ['one line break removed at each end', '```\n\ncode\n\n```', [code('\ncode\n')]],
    ['CRLF fences', '```js\r\nlet a\r\n```', [code('let a', 'js')]],
    ['CRLF without language', '```\r\nx\r\n```', [code('x')]],
    ['hidden text', '``a``', [secret('a')]],
    ['hidden text looks for no language', '``\r\njson\r\nx\n``', [secret('json\r\nx')]],
    ['hidden text between words', 'a ``b`` c', [text('a '), secret('b'), text(' c')]],
    ['four backticks open nothing', '````a````', [text('````a````')]],
    ['single backticks inside a code block', '``` `a` ```', [code(' `a` ')]],
    ['unclosed fence stays plain, its run skipped', '```x` y', [text('```x` y')]],
    ['two and three do not pair', '``a```', [text('``a```')]],
    ['shortest content', '``a`` ``b``', [secret('a'), text(' '), secret('b')]],
    [
      'a stretch after a fence starts a line',
      'a```x```## b',
      [text('a'), code('x'), text('b', ['heading'])],
    ],
    // headings
    ['heading', '## Title **x**', [text('Title ', ['heading']), text('x', ['heading', 'strong'])]],
    ['heading needs more than whitespace', '##   ', [text('##   ')]],
    ['heading needs the space', '##word', [text('##word')]],
    ['heading only at the line start', 'a ## b', [text('a ## b')]],
    // inline markers
    ['strong beside letters', 'a**b**c', [text('a'), text('b', ['strong']), text('c')]],
    ['lone pair', '**', [text('**')]],
    ['four asterisks', '****', [text('****')]],
    [
      'all five markers',
      '**a**~~b~~__c__//d//`e`',
      [
        text('a', ['strong']),
        text('b', ['del']),
        text('c', ['u']),
        text('d', ['em']),
        text('e', ['code']),
      ],
    ],
    ['nesting, outermost first', '**~~x~~**', [text('x', ['strong', 'del'])]],
    [
      'a style never opens inside itself',
      '**a **b** c**',
      [text('a ', ['strong']), text('b'), text(' c', ['strong'])],
    ],
    [
      'markers do not nest across ends',
      'a **b ~~c** d~~',
      [text('a '), text('b ~~c', ['strong']), text(' d~~')],
    ],
    [
      'inline code hides markers and links',
      '`**x** https://a.com` y',
      [text('**x** https://a.com', ['code']), text(' y')],
    ],
    ['code marker inside styles', '__`x`__', [text('x', ['u', 'code'])]],
    [
      'markers inside a URL',
      'https://a.com/__x__/ //b//',
      [
        link('external', 'https://a.com/__x__/', 'https://a.com/__x__/'),
        text(' '),
        text('b', ['em']),
      ],
    ],
    [
      'capital scheme is not protected',
      'HTTPS://a.com/__x__',
      [link('external', 'HTTPS://a.com/', 'https://a.com/'), text('x', ['u'])],
    ],
    [
      'links right after a closing marker',
      '**x**#tag **y**https://a.com',
      [
        text('x', ['strong']),
        link('tag', '#tag', 'tag'),
        text(' '),
        text('y', ['strong']),
        link('external', 'https://a.com', 'https://a.com/'),
      ],
    ],
    // links
    [
      'balanced brackets stay, the outer pair and the stop do not',
      '(see https://en.wikipedia.org/wiki/Foo_(bar)).',
      [
        text('(see '),
        link(
          'external',
          'https://en.wikipedia.org/wiki/Foo_(bar)',
          'https://en.wikipedia.org/wiki/Foo_(bar)',
        ),
        text(').'),
      ],
    ],
    [
      'trailing punctuation is cut',
      'Go to example.com/path, now… x.org!?',
      [
        text('Go to '),
        link('external', 'example.com/path', 'https://example.com/path'),
        text(', now… '),
        link('external', 'x.org', 'https://x.org/'),
        text('!?'),
      ],
    ],
    [
      'ellipsis after a URL',
      'http://x.com/a…',
      [link('external', 'http://x.com/a', 'http://x.com/a'), text('…')],
    ],
    [
      'file name is a bare domain',
      'notes.txt',
      [link('external', 'notes.txt', 'https://notes.txt/')],
    ],
    [
      'host lower-cased, port and query kept',
      'Example.COM:8080/A?b=1#c',
      [link('external', 'Example.COM:8080/A?b=1#c', 'https://example.com:8080/A?b=1#c')],
    ],
    [
      'international domain in ASCII form',
      'пример.рф',
      [link('external', 'пример.рф', 'https://xn--e1afmkfd.xn--p1ai/')],
    ],
    [
      'a URL that does not parse stays plain',
      'http://[x y.com',
      [text('http://[x '), link('external', 'y.com', 'https://y.com/')],
    ],
    [
      'candidate needs a separator before it',
      'a,b.com a.b.com',
      [
        text('a,'),
        link('external', 'b.com', 'https://b.com/'),
        text(' '),
        link('external', 'a.b.com', 'https://a.b.com/'),
      ],
    ],
    ['no candidate right after a letter', 'x#tag x@group_team', [text('x#tag x@group_team')]],
    ['double quote and angle brackets end a URL', '"https://a.com/x"', [text('"https://a.com/x"')]],
    ['angle brackets end a URL', '<https://a.com/x>', [text('<https://a.com/x>')]],
    [
      'e-mail',
      'anna@example.com',
      [link('external', 'anna@example.com', 'mailto:anna@example.com')],
    ],
    [
      'mention',
      '>anna@example.com hi',
      [link('user', '>anna@example.com', 'anna@example.com'), text(' hi')],
    ],
    [
      'e-mail local part with signs',
      "(o'neil+x@mail.example.org)",
      [
        text('('),
        link('external', "o'neil+x@mail.example.org", "mailto:o'neil+x@mail.example.org"),
        text(')'),
      ],
    ],
    [
      'bot master in any case',
      '@BotMaster, hi',
      [link('user', '@BotMaster', '@botmaster'), text(', hi')],
    ],
    ['bot master must end there', '@botmaster_x', [text('@botmaster_x')]],
    [
      'conversation lower-cased',
      '@Group_Team1 and [@channel_news]',
      [
        link('conversation', '@Group_Team1', 'group_team1'),
        text(' and ['),
        link('conversation', '@channel_news', 'channel_news'),
        text(']'),
      ],
    ],
    ['conversation name too short', '@group_ab', [text('@group_ab')]],
    ['conversation of another kind', '@chat_abc', [text('@chat_abc')]],
    [
      'Cyrillic hashtag',
      'Смотри #Новости_2024!',
      [text('Смотри '), link('tag', '#Новости_2024', 'новости_2024'), text('!')],
    ],
    ['hashtag of 64 letters', `#${letters(64)}`, [link('tag', `#${letters(64)}`, letters(64))]],
    [
      'hashtag of 65 letters stays plain',
      `#${letters(65)} #a`,
      [text(`#${letters(65)} `), link('tag', '#a', 'a')],
    ],
    [
      'styles are copied onto link pieces',
      '**see x.org**',
      [text('see ', ['strong']), link('external', 'x.org', 'https://x.org/', ['strong'])],
    ],
  ])('%s', (_name, body, pieces) => {
    expect(parseMessageMarkup(body)).toEqual(pieces)
  })

  it('treats a missing body as empty', () => {
    expect(parseMessageMarkup(undefined)).toEqual([])
    expect(parseMessageMarkup(null)).toEqual([])
  })
})

describe('plainText', () => {
  it.each([
    [undefined, ''],
    ['a ``secret`` b', 'a Скрытый текст b'],
    ['## Head\nline', 'Head\nline'],
    ['**x** `y` ~~z~~', 'x y z'],
    ['```js\nlet a\n```', 'let a'],
    ['see https://a.com/__x__', 'see https://a.com/__x__'],
  ])('%j', (body, expected) => {
    expect(plainText(body)).toBe(expected)
  })
})

describe('firstPreviewLink', () => {
  const own = 'https://chat.example'
  it.each([
    ['skips an explicit port', 'see https://a.com:8443/x and https://b.com/y', 'https://b.com/y'],
    [
      'skips own invitation links',
      'https://chat.example/?join=abc then https://c.org',
      'https://c.org',
    ],
    ['skips own profile links', 'https://chat.example/?user=5', ''],
    [
      'own links without those keys qualify',
      'https://chat.example/?x=1',
      'https://chat.example/?x=1',
    ],
    [
      'join on another origin qualifies',
      'https://else.example/?join=1',
      'https://else.example/?join=1',
    ],
    ['default port counts as none', 'https://a.com:443/x', 'https://a.com:443/x'],
    ['scheme in any case', 'HTTPS://A.com', 'HTTPS://A.com'],
    ['user name and password', 'https://user:pw@a.com/ http://u@b.com', ''],
    ['bare domain', 'example.com', ''],
    ['e-mail', 'a@b.com', ''],
    ['inline code', '`https://a.com`', ''],
    ['hidden text', '``https://a.com``', ''],
    ['code block', '```\nhttps://a.com\n```', ''],
    ['backtick in the link', 'https://a.com/`x`', ''],
    ['too long', `https://a.com/${'x'.repeat(2040)}`, ''],
    ['longest allowed', `https://a.com/${'x'.repeat(2034)}`, `https://a.com/${'x'.repeat(2034)}`],
    ['nothing', 'hello', ''],
  ])('%s', (_name, draft, expected) => {
    expect(firstPreviewLink(draft, own)).toBe(expected)
  })
})

describe('toggleMarker', () => {
  it.each([
    [
      'unwraps a wrapped word',
      ['a **word** b', 2, 10, '**'],
      { text: 'a word b', start: 2, end: 6 },
    ],
    ['wraps a word', ['a word b', 2, 6, '**'], { text: 'a **word** b', start: 2, end: 10 }],
    ['empty selection', ['abc', 1, 1, '**'], { text: 'abc', start: 1, end: 1 }],
    ['too short to be wrapped', ['**', 0, 2, '**'], { text: '******', start: 0, end: 6 }],
    ['just the markers', ['~~~~', 0, 4, '~~'], { text: '', start: 0, end: 0 }],
    ['one backtick', ['x `y` z', 2, 5, '`'], { text: 'x y z', start: 2, end: 3 }],
    ['marker only at one end', ['//a', 0, 3, '//'], { text: '////a//', start: 0, end: 7 }],
  ])('%s', (_name, args, expected) => {
    expect(toggleMarker(...args)).toEqual(expected)
  })
})

describe('switchKeyboardLayout', () => {
  it.each([
    ['ghbdtn', 'привет'],
    ['привет', 'ghbdtn'],
    ['Ghbdtn!', 'Привет!'],
    ['a,', 'фб'],
    ['я.,', 'z/?'],
    ['{}:"<>~', 'ХЪЖЭБЮЁ'],
    ['`', 'ё'],
    ['hi мир', 'hi vbh'],
    ['12 +', '12 +'],
  ])('%j', (input, expected) => {
    expect(switchKeyboardLayout(input)).toBe(expected)
  })
})
