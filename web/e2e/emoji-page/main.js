// A bare page with the emoji picker and one still picture, for the browser test.
import { createApp, h } from 'vue'
import EmojiImage from '../../src/emoji/EmojiImage.vue'
import EmojiPicker from '../../src/emoji/EmojiPicker.vue'

const star = { glyph: '⭐', name: 'Star', image: null }

createApp({
  render: () => [
    h(EmojiPicker, { onSelect: (glyph) => (window.selectedEmoji = glyph) }),
    h('p', { class: 'still' }, [h(EmojiImage, { emoji: star, size: 56 })]),
  ],
}).mount('#app')
