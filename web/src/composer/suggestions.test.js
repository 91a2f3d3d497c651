import { afterEach, describe, expect, test, vi } from 'vitest'
import { nextTick, ref } from 'vue'
import { mentionQuery, partialTag, useSuggestions, withMention, withTag } from './suggestions.js'

describe('what is being typed before the caret', () => {
  test.each([
    ['#мир', 4, 'мир'],
    ['привет #мир_2', 13, 'мир_2'],
    ['(#tag', 5, 'tag'],
    ['«#тег', 5, 'тег'],
    ['a#tag', 5, ''],
    ['#', 1, ''],
    ['#longword', 5, 'long'],
    [`#${'x'.repeat(65)}`, 66, ''],
    ['# tag', 5, ''],
  ])('%j at %i gives the tag %j', (text, caret, tag) => {
    expect(partialTag(text, caret)).toBe(tag)
  })

  test.each([
    ['>an', 3, 'an'],
    ['привет >ann@q', 13, 'ann@q'],
    ['a>an', 4, null],
    ['>', 1, ''],
    ['>an<', 4, null],
    ['>an b', 5, null],
    ['>an', undefined, 'an'],
  ])('%j at %s gives the query %j', (text, caret, query) => {
    expect(mentionQuery(text, caret)).toBe(query)
  })

  test('a chosen tag replaces only what lies between "#" and the caret', () => {
    expect(withTag('see #pla here', 8, 'pla', 'planet')).toEqual({
      text: 'see #planet  here',
      caret: 12,
    })
    expect(withTag('#plan', 3, 'pl', 'pluto')).toEqual({ text: '#pluto an', caret: 7 })
  })

  test('a chosen person becomes ">" and the e-mail and a space', () => {
    expect(withMention('hi >an', 6, 'an', 'anna@quillet.local')).toEqual({
      text: 'hi >anna@quillet.local ',
      caret: 23,
    })
  })
})

describe('debounced searches', () => {
  afterEach(() => vi.useRealTimers())

  function setup() {
    vi.useFakeTimers()
    const tag = ref('')
    const mention = ref(null)
    const asked = { tags: [], people: [] }
    const answers = new Map()
    const later = (list, key) =>
      new Promise((resolve) => {
        list.push(key)
        answers.set(key, resolve)
      })
    const suggestions = useSuggestions({
      tag: () => tag.value,
      mention: () => mention.value,
      searchTags: (key) => later(asked.tags, key),
      searchMentionUsers: (key) => later(asked.people, key),
    })
    return { tag, mention, asked, answers, suggestions }
  }

  test('a mention query of two letters asks after 180 ms; one letter asks nothing', async () => {
    const { mention, asked, answers, suggestions } = setup()
    mention.value = 'a'
    await nextTick()
    vi.advanceTimersByTime(500)
    expect(asked.people).toEqual([])
    mention.value = 'an'
    await nextTick()
    vi.advanceTimersByTime(179)
    expect(asked.people).toEqual([])
    vi.advanceTimersByTime(1)
    expect(asked.people).toEqual(['an'])
    answers.get('an')([{ email: 'anna@x' }])
    await vi.waitFor(() => expect(suggestions.people.value).toEqual([{ email: 'anna@x' }]))
  })

  test('typing on within 180 ms asks only for the last text', async () => {
    const { tag, asked } = setup()
    for (const prefix of ['п', 'пу', 'пут']) {
      tag.value = prefix
      await nextTick()
      vi.advanceTimersByTime(100)
    }
    vi.advanceTimersByTime(200)
    expect(asked.tags).toEqual(['пут'])
  })

  test.each([['tags'], ['people']])(
    'a late %s answer for a query that is gone is dropped',
    async (kind) => {
      const { tag, mention, answers, suggestions } = setup()
      const key = kind === 'tags' ? tag : mention
      key.value = 'first'
      await nextTick()
      vi.advanceTimersByTime(180)
      key.value = 'second'
      await nextTick()
      answers.get('first')(['old'])
      await Promise.resolve()
      await Promise.resolve()
      expect(suggestions[kind].value).toEqual([])
      vi.advanceTimersByTime(180)
      answers.get('second')(['new'])
      await vi.waitFor(() => expect(suggestions[kind].value).toEqual(['new']))
    },
  )

  test('a failed search shows no list', async () => {
    vi.useFakeTimers()
    const failing = useSuggestions({
      tag: () => 'тег',
      mention: () => null,
      searchTags: () => Promise.reject(new Error('offline')),
      searchMentionUsers: () => Promise.reject(new Error('offline')),
    })
    vi.advanceTimersByTime(200)
    await Promise.resolve()
    expect(failing.tags.value).toEqual([])
  })
})
