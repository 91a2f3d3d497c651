import { existsSync, readdirSync } from 'node:fs'
import { createRequire } from 'node:module'
import path from 'node:path'
import { fileURLToPath } from 'node:url'
import sharp from 'sharp'
import { describe, expect, it } from 'vitest'
import { BuildCheckError, buildCatalogue, isPeopleGroup } from './catalogue.js'
import { emojiCode } from '../../src/emoji/code.js'
import { emojiAnimationDurations } from '../../src/emoji/generated/animationDurations.js'
import generated from '../../src/emoji/generated/fluentEmoji.js'

const require = createRequire(import.meta.url)
const data = require('@emoji-mart/data/sets/15/native.json')
const publicDir = fileURLToPath(new URL('../../public', import.meta.url))
const everyFile = () => true

describe('catalogue from the published data', () => {
  it('keeps the first skin, drops flags and leaves groups of people without a Fluent picture', () => {
    const { catalogue } = buildCatalogue(data, everyFile)
    expect(catalogue.emojis.find((emoji) => emoji.id === '+1')).toEqual({
      id: '+1',
      name: 'Thumbs Up',
      keywords: data.emojis['+1'].keywords,
      glyph: '👍',
      image: '/assets/fluent-emoji/+1.webp',
    })
    expect(catalogue.categories.map((category) => category.id)).not.toContain('flags')
    const without = catalogue.emojis.filter((emoji) => emoji.image === null).map((e) => e.id)
    expect(without).toHaveLength(38)
    expect(without).toEqual(expect.arrayContaining(['family', 'couplekiss', 'man-girl-boy']))
  })

  it('matches what the build wrote into the chunk', () => {
    expect(generated).toEqual(buildCatalogue(data, everyFile).catalogue)
  })

  const withoutOne = (category) => ({
    ...data,
    categories: data.categories.map((entry) =>
      entry.id === category ? { ...entry, emojis: entry.emojis.slice(1) } : entry,
    ),
  })
  const reordered = {
    ...data,
    emojis: Object.fromEntries(Object.entries(data.emojis).reverse()),
  }

  it.each([
    ['a category one short', withoutOne('foods'), everyFile, /foods has 132/],
    ['another list order', reordered, everyFile, /catalogue begins/],
    ['a Fluent picture missing', data, (file) => file !== '1f600.webp', /39 records lack/],
  ])('fails the build on %s', (_, source, hasFile, message) => {
    expect(() => buildCatalogue(source, hasFile)).toThrow(BuildCheckError)
    expect(() => buildCatalogue(source, hasFile)).toThrow(message)
  })

  it.each([
    ['👪', true],
    ['👨‍👧‍👦', true],
    ['👩‍❤️‍💋‍👨', true],
    ['🧑‍🤝‍🧑', true],
    ['👫', true],
    ['👨‍🍼', false],
    ['🤝', false],
    ['👩', false],
  ])('%s is a group of people: %s', (glyph, expected) => {
    expect(isPeopleGroup(glyph)).toBe(expected)
  })
})

describe('built pictures', () => {
  const noto = readdirSync(path.join(publicDir, 'assets/noto'))

  it('has a still picture for every code and an animated one exactly for each play time', () => {
    const codes = generated.emojis.map((emoji) => emojiCode(emoji.glyph))
    expect(codes.filter((code) => !noto.includes(`${code}.webp`))).toEqual([])
    const animated = noto.filter((file) => file.endsWith('-a.webp')).map((f) => f.slice(0, -7))
    expect(animated.sort()).toEqual(Object.keys(emojiAnimationDurations).sort())
    expect(noto).toEqual(expect.arrayContaining(['LICENSE.txt', 'NOTICE.txt']))
  })

  it('has a Fluent picture for every record that names one', () => {
    const missing = generated.emojis.filter(
      (emoji) => emoji.image && !existsSync(path.join(publicDir, emoji.image)),
    )
    expect(missing).toEqual([])
  })

  it.each([
    ['people', 1380, 1380],
    ['nature', 780, 720],
    ['foods', 720, 720],
    ['activity', 600, 540],
    ['places', 900, 900],
    ['objects', 1020, 960],
    ['symbols', 900, 900],
  ])('sprite sheets of %s are %i × %i', async (category, width, height) => {
    for (const set of ['noto', 'fluent']) {
      const file = path.join(publicDir, `assets/emoji-sprites/${set}-${category}.webp`)
      expect(await sharp(file).metadata()).toMatchObject({ format: 'webp', width, height })
    }
  })
})
