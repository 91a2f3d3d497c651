// What a message shows: attachments, text, link card. A functional component:
// it holds no state of its own, and every timeline row draws one.
import { h } from 'vue'
import MessageText from '../markup/MessageText.vue'
import { plainBodyText } from '../markup/messageItems.js'
import LinkCard from './LinkCard.vue'
import MessageAttachments from './MessageAttachments.vue'
import { messageAttachments } from './attachments.js'

export default function MessageContent({ message, vm }) {
  const attachments = messageAttachments(message)
  const body = typeof message.body === 'string' ? message.body : ''
  const card = message.link_preview
  const parts = []
  if (attachments.length) parts.push(h(MessageAttachments, { key: 'files', vm, attachments }))
  if (body) {
    const plain = plainBodyText(body)
    parts.push(
      plain === null
        ? h(MessageText, {
            key: 'text',
            body,
            onNavigate: (kind, value) => vm.openMessageLink?.(kind, value),
          })
        : h('div', { key: 'plain', class: 'message-text' }, plain),
    )
  }
  if (card && typeof card === 'object') parts.push(h(LinkCard, { key: 'card', card }))
  return parts
}

MessageContent.props = {
  message: { type: Object, required: true },
  vm: { type: Object, required: true },
}
