export {
  emojiCode,
  spriteSetOf,
  spriteSheetUrl,
  notoPictureUrl,
  spriteGrid,
  spriteCell,
  categoryIds,
} from './code.js'
export { emojiSets, emojiSet, setEmojiSet, preloadEmojiSprites } from './sets.js'
export { emojiPreferences } from './preferences.js'
export { loadEmojiCatalogue } from './catalogue.js'
export { emojiAnimationDurations } from './generated/animationDurations.js'
